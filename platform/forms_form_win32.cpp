// TForm and its window: the controls' notifications, closing, and sizing to the controls.
#include "platform/forms_widgets_win32.h"

#include <algorithm>
#include <string>

using namespace forms_win32;

namespace
{

// What a form's window knows of its form, kept in the window.
struct FormData {
    TForm* form = nullptr;
    bool autoSize = false;
    HFONT font = nullptr;
    HWND focused = nullptr; // the control that had the keyboard when the form was left
};

FormData* DataOf(HWND form)
{
    return reinterpret_cast<FormData*>(GetWindowLongPtrW(form, GWLP_USERDATA));
}

constexpr DWORD FormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

void SetClientArea(HWND form, int width, int height)
{
    RECT frame{0, 0, width, height};
    AdjustWindowRectEx(&frame, FormStyle, FALSE, 0);
    SetWindowPos(form, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Fit(HWND form)
{
    const FormData* data = DataOf(form);
    if (!data || !data->autoSize)
        return;
    int right = 0;
    int bottom = 0;
    for (HWND child = GetWindow(form, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!(GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE))
            continue;
        RECT rect{};
        GetWindowRect(child, &rect);
        MapWindowPoints(HWND_DESKTOP, form, reinterpret_cast<POINT*>(&rect), 2);
        right = std::max<int>(right, rect.right);
        bottom = std::max<int>(bottom, rect.bottom);
    }
    SetClientArea(form, right, bottom);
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
        // A control's notification goes to the control; the dialog manager's IDOK and
        // IDCANCEL, for Return and Escape outside a button, to nobody.
        if (lParam) {
            auto* widget = reinterpret_cast<Widget*>(
                GetWindowLongPtrW(reinterpret_cast<HWND>(lParam), GWLP_USERDATA));
            if (widget && widget->onCommand)
                widget->onCommand(HIWORD(wParam));
        }
        return 0;
    case WM_CTLCOLORSTATIC:
        // Labels stand on the form's face.
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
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
    auto* data = new FormData{form};
    widget->hwnd =
        CreateWindowExW(0, FormClass(), L"", FormStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), data);
    if (!widget->hwnd) {
        const DWORD error = GetLastError();
        delete data;
        delete widget;
        throw Exception("The window cannot be made (error " + std::to_string(error) + ")");
    }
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
    const FormData* data = DataOf(form);
    return data && data->font ? data->font : MakeFont(TFont{});
}

void FitForm(HWND control)
{
    HWND form = GetParent(control);
    if (form && DataOf(form))
        Fit(form);
}

} // namespace forms_win32

TForm::TForm(TComponent* Owner, std::string_view Name)
    : TWinControl(Owner, nullptr, Name, MakeFormWindow(this))
{
    SetFormFont(TFont{});
}

TForm::~TForm()
{
    // Controls go first, each with its window, while the window they sit in is whole.
    DestroyComponents();
    Application->ForgetForm(this);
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
    SetClientArea(widget->hwnd, Scaled(ClientWidth), Scaled(ClientHeight));
}

int TForm::ClientWidth() const
{
    RECT client{};
    GetClientRect(widget->hwnd, &client);
    return Unscaled(client.right);
}

int TForm::ClientHeight() const
{
    RECT client{};
    GetClientRect(widget->hwnd, &client);
    return Unscaled(client.bottom);
}

void TForm::SetAutoSize(bool AutoSize)
{
    DataOf(widget->hwnd)->autoSize = AutoSize;
    Fit(widget->hwnd);
}

void TForm::SetFormFont(const TFont& Font)
{
    // Controls without a font of their own take it, and labels refit themselves.
    HFONT font = MakeFont(Font);
    DataOf(widget->hwnd)->font = font;
    for (HWND child = GetWindow(widget->hwnd, GW_CHILD); child;
         child = GetWindow(child, GW_HWNDNEXT)) {
        auto* control = reinterpret_cast<Widget*>(GetWindowLongPtrW(child, GWLP_USERDATA));
        if (control && control->ownFont)
            continue;
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        wchar_t windowClass[16] = {};
        GetClassNameW(child, windowClass, 16);
        if (lstrcmpiW(windowClass, L"Static") == 0)
            FitLabel(child);
    }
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

void TForm::AfterConstruction()
{
    Application->CallHandler(OnCreate, this);
}
