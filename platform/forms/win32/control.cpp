// TControl, a component with a child window of its form.
#include "platform/forms/layer.h"
#include "platform/forms/win32/widgets.h"

#include <vector>

using namespace forms_win32;

namespace
{

constexpr wchar_t TabOrderProperty[] = L"TabOrder";

// A control's window carries its name as a property "Name=<name>", so that a program that
// drives the window from outside, as automation tools do, finds a control by what it is
// rather than where it stands.
std::wstring NameProperty(const std::string& name)
{
    return L"Name=" + WidenUtf8(name);
}
int nextControlId = 100; // the dialog manager presses buttons by their ids

// Chains the form's ordered controls by their tab order, which the dialog manager follows
// as the windows' order.
void ApplyTabOrder(HWND form)
{
    std::vector<HWND> ordered;
    for (HWND child = GetWindow(form, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetPropW(child, TabOrderProperty))
            ordered.push_back(child);
    forms::SortByTabOrder(ordered,
                          [](HWND control) { return GetPropW(control, TabOrderProperty); });
    HWND after = HWND_TOP;
    for (HWND control : ordered) {
        SetWindowPos(control, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        after = control;
    }
}

// The control's window and the windows in it, as a combo box's edit: the tip comes wherever
// the mouse rests on the control.
std::vector<HWND> WindowsOf(HWND control)
{
    std::vector<HWND> windows{control};
    for (HWND child = GetWindow(control, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        windows.push_back(child);
    return windows;
}

RECT RectInParent(HWND hwnd)
{
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    if (HWND parent = GetParent(hwnd))
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

} // namespace

namespace forms_win32
{

Widget* MakeControl(TWinControl* parent, const wchar_t* windowClass, DWORD style,
                    DWORD extendedStyle)
{
    auto* widget = new Widget;
    HWND parentWindow = parent ? WidgetOf::Of(parent)->hwnd : nullptr;
    widget->hwnd = CreateWindowExW(
        extendedStyle, windowClass, L"", (parentWindow ? WS_CHILD | WS_VISIBLE : WS_POPUP) | style,
        0, 0, 0, 0, parentWindow, reinterpret_cast<HMENU>(static_cast<INT_PTR>(nextControlId++)),
        GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(widget->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(widget));
    return widget;
}

bool IsLabel(HWND hwnd)
{
    wchar_t windowClass[16] = {};
    GetClassNameW(hwnd, windowClass, 16);
    return lstrcmpiW(windowClass, L"Static") == 0;
}

void PlaceControl(HWND hwnd, const RECT& bounds)
{
    const int dpi = DpiOf(hwnd);
    MoveWindow(hwnd, Scaled(bounds.left, dpi), Scaled(bounds.top, dpi),
               Scaled(bounds.right - bounds.left, dpi), Scaled(bounds.bottom - bounds.top, dpi),
               TRUE);
    if (IsLabel(hwnd))
        FitLabel(hwnd);
}

} // namespace forms_win32

TControl::TControl(TComponent* Owner, TWinControl* Parent, std::string_view Name, Widget* widget)
    : TComponent(Owner), widget(widget)
{
    widget->name = Name;
    SetPropW(widget->hwnd, NameProperty(widget->name).c_str(), reinterpret_cast<HANDLE>(1));
    if (Parent)
        SendMessageW(widget->hwnd, WM_SETFONT,
                     reinterpret_cast<WPARAM>(FormFont(Parent->widget->hwnd)), FALSE);
}

TControl::~TControl()
{
    if (IsWindow(widget->hwnd)) {
        // The handlers of the derived control are gone already, and what the layer put on the
        // window comes off before it goes.
        SetWindowLongPtrW(widget->hwnd, GWLP_USERDATA, 0);
        RemovePropW(widget->hwnd, TabOrderProperty);
        RemovePropW(widget->hwnd, NameProperty(widget->name).c_str());
        if (widget->subclass)
            RemoveWindowSubclass(widget->hwnd, widget->subclass, 0);
        if (IsWindow(widget->toolTip))
            DestroyWindow(widget->toolTip);
        DestroyWindow(widget->hwnd);
    }
    delete widget;
}

std::string TControl::Name() const
{
    return widget->name;
}

void TControl::SetBounds(int Left, int Top, int Width, int Height)
{
    widget->bounds = RECT{Left, Top, Left + Width, Top + Height};
    PlaceControl(widget->hwnd, widget->bounds);
    FitForm(widget->hwnd);
}

int TControl::Left() const
{
    return Unscaled(RectInParent(widget->hwnd).left, DpiOf(widget->hwnd));
}

int TControl::Top() const
{
    return Unscaled(RectInParent(widget->hwnd).top, DpiOf(widget->hwnd));
}

int TControl::Width() const
{
    const RECT rect = RectInParent(widget->hwnd);
    return Unscaled(rect.right - rect.left, DpiOf(widget->hwnd));
}

int TControl::Height() const
{
    const RECT rect = RectInParent(widget->hwnd);
    return Unscaled(rect.bottom - rect.top, DpiOf(widget->hwnd));
}

void TControl::SetTabOrder(int TabOrder)
{
    // Stored one up, as a property of zero is none.
    SetPropW(widget->hwnd, TabOrderProperty,
             reinterpret_cast<HANDLE>(static_cast<INT_PTR>(TabOrder + 1)));
    if (HWND form = GetParent(widget->hwnd))
        ApplyTabOrder(form);
}

void TControl::SetFont(const TFont& Font)
{
    widget->ownFont = Font;
    SendMessageW(widget->hwnd, WM_SETFONT,
                 reinterpret_cast<WPARAM>(MakeFont(Font, DpiOf(widget->hwnd))), TRUE);
    if (IsLabel(widget->hwnd))
        FitLabel(widget->hwnd);
    FitForm(widget->hwnd);
}

void TControl::SetFontColor(TColor Color)
{
    // The form gives the colour as the control asks for its colours to draw with.
    widget->fontColor = Color;
    InvalidateRect(widget->hwnd, nullptr, TRUE);
}

TColor TControl::FontColor() const
{
    return widget->fontColor;
}

void TControl::SetHint(std::string_view Hint)
{
    widget->hint = Hint;
    HWND form = GetAncestor(widget->hwnd, GA_ROOT);
    if (!widget->toolTip)
        widget->toolTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                          WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, form,
                                          nullptr, GetModuleHandleW(nullptr), nullptr);
    std::wstring text = WidenUtf8(Hint);
    for (HWND window : WindowsOf(widget->hwnd)) {
        TOOLINFOW tool{};
        tool.cbSize = TTTOOLINFOW_V2_SIZE; // what every version of the common controls takes
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = form;
        tool.uId = reinterpret_cast<UINT_PTR>(window);
        tool.lpszText = text.data();
        SendMessageW(widget->toolTip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        if (!text.empty())
            SendMessageW(widget->toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

std::string TControl::Hint() const
{
    return widget->hint;
}
