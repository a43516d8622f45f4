// The screen's dpi for a form: the dpi of the monitor its window is on, where the system
// tells it per monitor (Windows 10 1607 and later), else the system's.
#include "platform/forms/win32/widgets.h"

namespace
{

constexpr int DesignDpi = 96;

int SystemDpi()
{
    static const int dpi = [] {
        HDC screen = GetDC(nullptr);
        const int found = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        return found > 0 ? found : DesignDpi;
    }();
    return dpi;
}

using GetDpiForWindowCall = UINT(WINAPI*)(HWND);

// Taken from user32 where it has it, so that the program still starts on older systems.
GetDpiForWindowCall GetDpiForWindowOfUser32()
{
    FARPROC found = GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow");
    return reinterpret_cast<GetDpiForWindowCall>(reinterpret_cast<void (*)()>(found));
}

} // namespace

namespace forms_win32
{

int Scaled(int pixelsAt96, int dpi)
{
    return MulDiv(pixelsAt96, dpi, DesignDpi);
}

int Unscaled(int pixels, int dpi)
{
    return MulDiv(pixels, DesignDpi, dpi);
}

int MonitorDpi(HWND window)
{
    static const GetDpiForWindowCall getDpiForWindow = GetDpiForWindowOfUser32();
    const int dpi = getDpiForWindow ? static_cast<int>(getDpiForWindow(window)) : 0;
    return dpi > 0 ? dpi : SystemDpi();
}

} // namespace forms_win32
