// What the Windows tests of windows share: finding a form's control by its name, and the
// clipboard, as an operator's copying fills it.
#pragma once

#include <string>
#include <windows.h>

// The form's control of that name, as the forms layer names its controls' windows: found by
// what it is, wherever it stands; null if there is none.
HWND ControlNamed(HWND form, const wchar_t* name);

// Puts the text on the clipboard, as copying it does.
bool CopyToClipboard(const std::wstring& text);
// The text on the clipboard, or nothing.
std::wstring ClipboardText();
