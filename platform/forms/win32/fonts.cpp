// Fonts by CreateFontW, and labels that size themselves to their caption in their font.
#include "platform/forms/win32/widgets.h"

#include <map>
#include <tuple>

namespace forms_win32
{

HFONT MakeFont(const TFont& font, int dpi)
{
    // Fonts are few (the form's and the read-outs', at a dpi or two) and live as long as the
    // windows.
    static std::map<std::tuple<std::string, int, int>, HFONT> made;
    HFONT& handle = made[{font.Name, font.Height, dpi}];
    if (!handle)
        handle =
            CreateFontW(Scaled(font.Height, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                        DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_DONTCARE, WidenUtf8(font.Name).c_str());
    return handle;
}

void FitLabel(HWND label)
{
    const std::wstring text = WidenUtf8(TextOf(label));
    HDC dc = GetDC(label);
    const HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(label, dc);
    SetWindowPos(label, nullptr, 0, 0, extent.cx, metrics.tmHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace forms_win32
