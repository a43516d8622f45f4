// What the Windows tests of windows share: finding a form's control by its name, the
// clipboard, as an operator's copying fills it, and what a window shows on the screen.
#pragma once

#include <string>
#include <vector>
#include <windows.h>

// The form's control of that name, as the forms layer names its controls' windows: found by
// what it is, wherever it stands; null if there is none.
HWND ControlNamed(HWND form, const wchar_t* name);

// Puts the text on the clipboard, as copying it does.
bool CopyToClipboard(const std::wstring& text);
// The text on the clipboard, or nothing.
std::wstring ClipboardText();

// Pixels, row by row from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    bool operator==(const Picture&) const = default;
};

// What the window's client area shows now, drawn afresh; the window may be any program's.
Picture Shown(HWND window);

// The text as the font draws it, black on white.
Picture Drawn(const std::wstring& text, HFONT font);

// The text drawn in a part of a picture: which pixels are dark, cut to the columns and rows that
// have any. Two texts drawn alike in the same font have the same.
Picture InkOf(const Picture& picture, const RECT& part);
