// TTimer on the system's timer of a message-only window.
#include "platform/forms/win32/widgets.h"

// Runs a TTimer on a hidden message-only window of its own, whose user data points back to the
// object. SetEnabled and SetInterval start, restart or stop the system timer on that window, and
// each WM_TIMER that the thread's message loop dispatches reaches OnTimer through Application.
// Interval and enabled state are kept here, so they can be set in either order.
struct TimerClock {
    HWND window = nullptr;
    unsigned interval = 1000;
    bool enabled = false;
};

namespace
{

constexpr UINT_PTR TimerId = 1;

LRESULT CALLBACK TimerProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_TIMER)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    if (auto* timer = reinterpret_cast<TTimer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
        Application->CallHandler(timer->OnTimer, timer);
    return 0;
}

const wchar_t* TimerClass()
{
    // The static's initialiser registers the class once, before the first timer window is made.
    static const wchar_t* name = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = TimerProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"LortConsoleTimer";
        RegisterClassExW(&windowClass);
        return windowClass.lpszClassName;
    }();
    return name;
}

} // namespace

TTimer::TTimer(TComponent* Owner) : TComponent(Owner), clock(new TimerClock)
{
    clock->window = CreateWindowExW(0, TimerClass(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(clock->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TTimer::~TTimer()
{
    DestroyWindow(clock->window); // its timer goes with it
    delete clock;
}

void TTimer::SetInterval(unsigned Interval)
{
    clock->interval = Interval;
    // Reusing the id replaces the running timer, so the new interval counts from now; a stopped
    // timer only remembers it.
    if (clock->enabled)
        SetTimer(clock->window, TimerId, clock->interval, nullptr);
}

unsigned TTimer::Interval() const
{
    return clock->interval;
}

void TTimer::SetEnabled(bool Enabled)
{
    clock->enabled = Enabled;
    // Setting the timer again starts its interval afresh.
    if (Enabled)
        SetTimer(clock->window, TimerId, clock->interval, nullptr);
    else
        KillTimer(clock->window, TimerId);
}

bool TTimer::Enabled() const
{
    return clock->enabled;
}
