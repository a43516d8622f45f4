// The Win32 side of the forms layer that its files share. Private: only the files in win32/
// include it.
#pragma once

#include "platform/forms/forms.h"
#include "platform/forms/layer.h"
#include "sysutils/wide_text.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <windows.h>
// <windows.h> makes MessageBox a macro for MessageBoxW; the framework's method keeps its name.
#undef MessageBox

#include <commctrl.h> // after <windows.h>, whose types it takes

// A control's window, and what the control does when its window notifies its parent.
struct Widget {
    HWND hwnd = nullptr;
    std::string name;
    std::optional<TFont> ownFont; // a font of the control's own; none: the form's
    RECT bounds{};                // as last set, in pixels at 96 dpi
    std::function<void(WORD code)> onCommand;
    // Return pressed in the control, or the keyboard gone from it to another control of its form.
    std::function<void()> onEditingDone;
    TColor fontColor = clWindowText;
    SUBCLASSPROC subclass = nullptr; // what the layer put between the window and its class
    std::string hint;
    HWND toolTip = nullptr; // the tool tip that shows the hint, once there is one
    // A combo box's text as the layer last saw or set it, and how much of it came from the
    // keyboard rather than from completion: typing grows the text beyond that, deleting not.
    std::wstring seenText;
    std::size_t typedLength = 0;
    bool typingKey = false; // while a combo box's edit handles a key that is no paste
};

namespace forms_win32
{

// Posted to a form by a control that the keyboard has left, with the control's window as
// wParam: the form then looks where the keyboard went.
constexpr UINT FocusLeftMessage = WM_APP + 1;

// The window's text as UTF-8.
std::string TextOf(HWND hwnd);
void SetTextOf(HWND hwnd, std::string_view text);

// Places, sizes and font heights are given in pixels at 96 dpi, as the form description has
// them; on the screen they are scaled by the dpi of the monitor the form is on, as the
// framework scales a form, and scaled again when the form moves to a monitor of another.
int Scaled(int pixelsAt96, int dpi);
int Unscaled(int pixels, int dpi);

// The dpi of the monitor the window is on.
int MonitorDpi(HWND window);
// The dpi the form that holds the window, or the form itself, is laid out at.
int DpiOf(HWND window);

// The font a TFont describes at a dpi, made once and kept for the process.
HFONT MakeFont(const TFont& font, int dpi);

// Makes a control's window of the class and style given in its parent's window, with its
// Widget kept in the window for the form's notifications. A combo box sends its
// notifications to the window it was made in, so it is made in its form's from the start.
Widget* MakeControl(TWinControl* parent, const wchar_t* windowClass, DWORD style,
                    DWORD extendedStyle = 0);

bool IsLabel(HWND hwnd);

// Moves and sizes a control to bounds given at 96 dpi; a label then fits its caption.
void PlaceControl(HWND hwnd, const RECT& bounds);

// The font a form gives those of its controls that have none of their own.
HFONT FormFont(HWND form);

// Fits a label to its caption in its font: as wide as the text, as high as the font's cell.
void FitLabel(HWND label);

// Fits the form that holds the control, if it sizes itself to its controls.
void FitForm(HWND control);

// The window class of forms.
const wchar_t* FormClass();
bool IsForm(HWND window);

} // namespace forms_win32
