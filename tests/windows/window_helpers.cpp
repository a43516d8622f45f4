/*
 * Reaches a form's child windows, passes text through the clipboard and turns drawn windows and
 * texts into pictures that can be compared. Shown copies a window's client area and Drawn renders
 * a text by itself; both read their pixels through PixelsOf, so their colours have one layout.
 * InkOf reduces either picture to its dark pixels, judged by IsDark, so that a text in a window
 * can be matched with the same text drawn alone.
 */
#include "tests/windows/window_helpers.h"

#include <algorithm>

HWND ControlNamed(HWND form, const wchar_t* name)
{
    const std::wstring property = std::wstring(L"Name=") + name;
    // Walks the form's direct children only; a control nested inside another child is not found.
    for (HWND child = GetWindow(form, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetPropW(child, property.c_str()))
            return child;
    return nullptr;
}

bool CopyToClipboard(const std::wstring& text)
{
    // Counts the terminating null, which CF_UNICODETEXT needs to mark the text's end: "abc" takes
    // four wchar_t.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!memory)
        return false;
    CopyMemory(GlobalLock(memory), text.c_str(), bytes);
    GlobalUnlock(memory);
    if (!OpenClipboard(nullptr)) {
        GlobalFree(memory);
        return false;
    }
    EmptyClipboard();
    const bool placed = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    // Once SetClipboardData succeeds the system owns the memory, so it is freed here only on
    // failure.
    if (!placed)
        GlobalFree(memory);
    return placed;
}

std::wstring ClipboardText()
{
    if (!OpenClipboard(nullptr))
        return {};
    std::wstring text;
    if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        // Copied while the clipboard is still open, since the handle stays the clipboard's: it is
        // neither freed here nor used after closing.
        text = static_cast<const wchar_t*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

namespace
{

// The pixels of a part of a device context, through a bitmap of the program's own.
Picture PixelsOf(HDC source, int left, int top, int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // Rows from the top at 32 bits a pixel, so without padding, put pixel (x, y) at index y *
    // width + x, as Picture::At expects.
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(source);
    HBITMAP bitmap = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ former = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, left, top, SRCCOPY);
    Picture picture{width, height, {}};
    const auto* pixels = static_cast<const DWORD*>(bits);
    // COLORREF keeps red in the low byte, the bitmap in the third, so the channels are swapped:
    // 0x00FF0000 becomes 0x000000FF, both pure red.
    for (int i = 0; i < width * height; ++i) // 0x00RRGGBB
        picture.pixels.push_back(
            RGB((pixels[i] >> 16) & 0xFF, (pixels[i] >> 8) & 0xFF, pixels[i] & 0xFF));
    // A bitmap still selected into a device context cannot be deleted, so the former one goes back
    // first.
    SelectObject(memory, former);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return picture;
}

bool IsDark(COLORREF color)
{
    // The weights add up to 100, hence 128 * 100: grey 127 gives 12700 and is dark, grey 128 gives
    // 12800 and is not.
    return GetRValue(color) * 30 + GetGValue(color) * 59 + GetBValue(color) * 11 < 128 * 100;
}

} // namespace

Picture Shown(HWND window)
{
    // RDW_UPDATENOW has the window paint before the call returns, so its own device context can be
    // read at once below.
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT client{};
    GetClientRect(window, &client);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) {
        HDC dc = GetDC(window);
        const Picture picture = PixelsOf(dc, 0, 0, client.right, client.bottom);
        ReleaseDC(window, dc);
        return picture;
    }
    Sleep(100); // another program's window draws in its own time, on the screen
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    HDC screen = GetDC(nullptr);
    const Picture picture = PixelsOf(screen, origin.x, origin.y, client.right, client.bottom);
    ReleaseDC(nullptr, screen);
    return picture;
}

Picture Drawn(const std::wstring& text, HFONT font)
{
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    const HGDIOBJ formerFont = SelectObject(memory, font);
    SIZE extent{};
    GetTextExtentPoint32W(memory, text.c_str(), static_cast<int>(text.size()), &extent);
    // Room around the text for the parts of letters that reach beyond their advance.
    const int margin = extent.cy;
    // Made from the screen's context because a new memory context holds a monochrome bitmap, and
    // one compatible with that would lose the colours. A text 40 wide and 16 high gets 72 by 16,
    // starting at column 16.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, extent.cx + 2 * margin, extent.cy);
    const HGDIOBJ formerBitmap = SelectObject(memory, bitmap);
    RECT all{0, 0, extent.cx + 2 * margin, extent.cy};
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(memory, RGB(0, 0, 0));
    SetBkMode(memory, TRANSPARENT);
    TextOutW(memory, margin, 0, text.c_str(), static_cast<int>(text.size()));
    const Picture picture = PixelsOf(memory, 0, 0, all.right, all.bottom);
    SelectObject(memory, formerBitmap);
    SelectObject(memory, formerFont);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return picture;
}

Picture InkOf(const Picture& picture, const RECT& part)
{
    // The bounds start inside out, so the first dark pixel sets all four; last stays -1 when there
    // is none, and the result is an empty picture. The part must lie within the picture, as At
    // checks no bounds.
    int top = picture.height, bottom = -1, first = part.right, last = -1;
    for (int y = part.top; y < part.bottom; ++y)
        for (int x = part.left; x < part.right; ++x)
            if (IsDark(picture.At(x, y))) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                first = std::min(first, x);
                last = std::max(last, x);
            }
    Picture ink;
    if (last < 0)
        return ink;
    // Both ends are included: dark columns 5 to 9 make a width of 5.
    ink.width = last - first + 1;
    ink.height = bottom - top + 1;
    for (int y = top; y <= bottom; ++y)
        for (int x = first; x <= last; ++x)
            ink.pixels.push_back(IsDark(picture.At(x, y)) ? RGB(0, 0, 0) : RGB(255, 255, 255));
    return ink;
}
