// TForm and its window: the controls' notifications, closing, and sizing to the controls.
#include "platform/forms/layer.h"
#include "platform/forms/win32/widgets.h"

#include <string>
#include <vector>

using namespace forms_win32;

namespace
{

// What a form's window knows of its form, kept in the window.
struct FormData {
    TForm* form = nullptr;
    bool autoSize = false;
    TFont font;
    int dpi = 96;
    HWND focused = nullptr; // the control that had the keyboard when the form was left
};

FormData* DataOf(HWND form)
{
    return reinterpret_cast<FormData*>(GetWindowLongPtrW(form, GWLP_USERDATA));
}

constexpr DWORD FormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

// The frame is measured, not computed from the style: it is what the system draws around the
// client area now, at the dpi it draws it.
void SetClientArea(HWND form, int width, int height)
{
    if (IsIconic(form))
        return;
    RECT window{};
    RECT client{};
    GetWindowRect(form, &window);
    GetClientRect(form, &client);
    const int frameWidth = (window.right - window.left) - client.right;
    const int frameHeight = (window.bottom - window.top) - client.bottom;
    SetWindowPos(form, nullptr, 0, 0, width + frameWidth, height + frameHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Fit(HWND form)
{
    const FormData* data = DataOf(form);
    if (!data || !data->autoSize)
        return;
    std::vector<forms::Bounds> shown;
    for (HWND child = GetWindow(form, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!(GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE))
            continue;
        RECT rect{};
        GetWindowRect(child, &rect);
        MapWindowPoints(HWND_DESKTOP, form, reinterpret_cast<POINT*>(&rect), 2);
        shown.push_back({rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top});
    }
    const forms::ClientSize size = forms::AutoSizedClient(shown);
    SetClientArea(form, size.width, size.height);
}

Widget* ControlOf(HWND child)
{
    return reinterpret_cast<Widget*>(GetWindowLongPtrW(child, GWLP_USERDATA));
}

// The control of the form that has the keyboard, itself or in a window of its own, or none:
// a box that the form owns is no control of it.
HWND FocusedControl(HWND form)
{
    HWND focus = GetFocus();
    if (!focus || !IsChild(form, focus))
        return nullptr;
    while (GetParent(focus) != form)
        focus = GetParent(focus);
    return focus;
}

void RaiseEditingDone(HWND control)
{
    if (const Widget* widget = ControlOf(control); widget && widget->onEditingDone)
        widget->onEditingDone();
}

bool IsEdit(HWND hwnd)
{
    wchar_t windowClass[16] = {};
    GetClassNameW(hwnd, windowClass, 16);
    return lstrcmpiW(windowClass, L"Edit") == 0;
}

COLORREF TextColorOf(const Widget& control)
{
    switch (control.fontColor) {
    case clGrayText:
        return GetSysColor(COLOR_GRAYTEXT);
    case clRed:
        return RGB(forms::RedRgb >> 16, (forms::RedRgb >> 8) & 0xFF, forms::RedRgb & 0xFF);
    case clWindowText:
        break;
    }
    return GetSysColor(COLOR_WINDOWTEXT);
}

// An edit or a memo of the form, read-only too, stands on the window's face, not on the grey
// of a read-only one, with its text in its own colour.
LRESULT EditColors(HDC dc, const Widget* edit)
{
    SetTextColor(dc, TextColorOf(*edit));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
}

// Gives the controls without a font of their own the form's, each at the form's dpi, and
// refits the labels to their captions in it.
void ApplyFonts(HWND form)
{
    for (HWND child = GetWindow(form, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const Widget* control = ControlOf(child);
        if (!control)
            continue;
        const HFONT font =
            control->ownFont ? MakeFont(*control->ownFont, DpiOf(form)) : FormFont(form);
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        if (IsLabel(child))
            FitLabel(child);
    }
}

// Lays the form out again at the dpi of the monitor it has moved to, where the system
// suggests it to stand.
void Rescale(HWND form, int dpi, const RECT& suggested)
{
    DataOf(form)->dpi = dpi;
    SetWindowPos(form, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    for (HWND child = GetWindow(form, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (const Widget* control = ControlOf(child))
            PlaceControl(child, control->bounds);
    ApplyFonts(form);
    Fit(form);
}

LRESULT CALLBACK FormProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE: {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
        break;
    }
    case WM_COMMAND:
        // A control's notification goes to the control; the dialog manager's IDOK, for Return
        // outside a button, to the control that has the keyboard, and IDCANCEL, for Escape,
        // to nobody.
        if (lParam) {
            const Widget* widget = ControlOf(reinterpret_cast<HWND>(lParam));
            if (widget && widget->onCommand)
                widget->onCommand(HIWORD(wParam));
        } else if (LOWORD(wParam) == IDOK) {
            if (HWND control = FocusedControl(hwnd))
                RaiseEditingDone(control);
        }
        return 0;
    case FocusLeftMessage: {
        // Done only where the keyboard went to another control of the form: not to a box, nor
        // to another program.
        const auto left = reinterpret_cast<HWND>(wParam);
        HWND now = FocusedControl(hwnd);
        if (now && now != left && IsChild(hwnd, left))
            RaiseEditingDone(left);
        return 0;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
        const auto control = reinterpret_cast<HWND>(lParam);
        if (GetParent(control) == hwnd && IsEdit(control))
            if (const Widget* edit = ControlOf(control))
                return EditColors(reinterpret_cast<HDC>(wParam), edit);
        if (message == WM_CTLCOLOREDIT)
            break;
        // Labels stand on the form's face, their text in its own colour.
        if (const Widget* label = ControlOf(control); label && GetParent(control) == hwnd)
            SetTextColor(reinterpret_cast<HDC>(wParam), TextColorOf(*label));
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_ACTIVATE:
        // The keyboard goes back to the control that had it, at first to the first control
        // in the tab order, as in the framework's forms.
        if (FormData* data = DataOf(hwnd)) {
            if (LOWORD(wParam) == WA_INACTIVE) {
                data->focused = GetFocus();
            } else {
                HWND control = data->focused && IsChild(hwnd, data->focused)
                                   ? data->focused
                                   : GetNextDlgTabItem(hwnd, nullptr, FALSE);
                if (control)
                    SetFocus(control);
            }
            return 0;
        }
        break;
    case WM_DPICHANGED:
        if (DataOf(hwnd)) {
            Rescale(hwnd, HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        }
        break;
    case WM_CLOSE:
        // Closing the main form ends the program; the window goes with the form.
        if (const FormData* data = DataOf(hwnd); data && Application->MainForm() == data->form) {
            ShowWindow(hwnd, SW_HIDE);
            PostQuitMessage(0);
            return 0;
        }
        ShowWindow(hwnd, SW_HIDE);
        return 0;
    case WM_NCDESTROY:
        delete DataOf(hwnd);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

Widget* MakeFormWindow(TForm* form)
{
    auto* widget = new Widget;
    auto* data = new FormData;
    data->form = form;
    widget->hwnd =
        CreateWindowExW(0, FormClass(), L"", FormStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), data);
    if (!widget->hwnd) {
        const DWORD error = GetLastError();
        delete data;
        delete widget;
        throw Exception("The window cannot be made (error " + std::to_string(error) + ")");
    }
    data->dpi = MonitorDpi(widget->hwnd);
    return widget;
}

} // namespace

namespace forms_win32
{

const wchar_t* FormClass()
{
    static const wchar_t* name = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = FormProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
        windowClass.lpszClassName = L"LortConsoleForm";
        RegisterClassExW(&windowClass);
        return windowClass.lpszClassName;
    }();
    return name;
}

HFONT FormFont(HWND form)
{
    const FormData* data = IsForm(form) ? DataOf(form) : nullptr;
    return data ? MakeFont(data->font, data->dpi) : MakeFont(TFont{}, DpiOf(form));
}

bool IsForm(HWND window)
{
    wchar_t windowClass[32] = {};
    return window && GetClassNameW(window, windowClass, 32) &&
           lstrcmpW(windowClass, FormClass()) == 0;
}

int DpiOf(HWND window)
{
    HWND form = GetAncestor(window, GA_ROOT);
    const FormData* data = IsForm(form) ? DataOf(form) : nullptr;
    return data ? data->dpi : MonitorDpi(window);
}

void FitForm(HWND control)
{
    HWND form = GetParent(control);
    if (IsForm(form))
        Fit(form);
}

} // namespace forms_win32

TForm::TForm(TComponent* Owner, std::string_view Name)
    : TWinControl(Owner, nullptr, Name, MakeFormWindow(this))
{
    SetFormFont(TFont{});
}

void TForm::SetCaption(std::string_view Caption)
{
    SetTextOf(widget->hwnd, Caption);
}

std::string TForm::Caption() const
{
    return TextOf(widget->hwnd);
}

void TForm::SetClientSize(int ClientWidth, int ClientHeight)
{
    const int dpi = DpiOf(widget->hwnd);
    SetClientArea(widget->hwnd, Scaled(ClientWidth, dpi), Scaled(ClientHeight, dpi));
}

int TForm::ClientWidth() const
{
    RECT client{};
    GetClientRect(widget->hwnd, &client);
    return Unscaled(client.right, DpiOf(widget->hwnd));
}

int TForm::ClientHeight() const
{
    RECT client{};
    GetClientRect(widget->hwnd, &client);
    return Unscaled(client.bottom, DpiOf(widget->hwnd));
}

void TForm::SetAutoSize(bool AutoSize)
{
    DataOf(widget->hwnd)->autoSize = AutoSize;
    Fit(widget->hwnd);
}

void TForm::SetFormFont(const TFont& Font)
{
    DataOf(widget->hwnd)->font = Font;
    ApplyFonts(widget->hwnd);
    Fit(widget->hwnd);
}

void TForm::Show()
{
    ShowWindow(widget->hwnd, SW_SHOW);
    SetForegroundWindow(widget->hwnd);
}

bool TForm::Visible() const
{
    return IsWindowVisible(widget->hwnd);
}
