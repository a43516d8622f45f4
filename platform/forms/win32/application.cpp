// TApplication on Win32: the common controls, the message loop with the dialog manager's
// keyboard, message boxes and the stay-on-top windows.
#include "platform/forms/layer.h"
#include "platform/forms/win32/widgets.h"

#include <string_view>
#include <utility>
#include <vector>

using namespace forms_win32;

namespace
{

// Tab, Shift+Tab, and Return or Space on a focused button, as in a dialog.
void Dispatch(MSG& message)
{
    HWND form = GetAncestor(message.hwnd, GA_ROOT);
    if (IsForm(form) && IsDialogMessageW(form, &message))
        return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

} // namespace

namespace forms
{

// Windows' windows need nothing of the program at its end.
void ToolkitGone() {}

std::function<void()> MakeTopMostsOrdinary()
{
    std::vector<HWND> topMosts;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM found) -> BOOL {
            if (IsWindowVisible(window) && (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST)) {
                SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0,
                             SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&topMosts));
    return [topMosts] {
        for (HWND window : topMosts)
            if (IsWindow(window))
                SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0,
                             SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    };
}

} // namespace forms

// The framework's programs take their whole command line themselves.
std::vector<std::string>
TApplication::TakeFrameworkOptions(const std::vector<std::string>& arguments)
{
    return arguments;
}

void TApplication::Initialize()
{
    // The standard controls, and the tool tips of hints.
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                        ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
}

void TApplication::ProcessMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        Dispatch(message);
    }
}

void TApplication::DiscardInput()
{
    // Input is taken out of the queue unseen; then what else waits, painting among it, is
    // handled as usual.
    MSG message;
    for (const auto& [first, last] :
         {std::pair{WM_KEYFIRST, WM_KEYLAST}, std::pair{WM_MOUSEFIRST, WM_MOUSELAST}})
        while (PeekMessageW(&message, nullptr, first, last, PM_REMOVE)) {
        }
    ProcessMessages();
}

void TApplication::Run()
{
    if (!mainForm)
        return;
    mainForm->Show();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        Dispatch(message);
}

int TApplication::MessageBox(std::string_view Text, std::string_view Caption, int Flags)
{
    // Before the main window is shown the box stands alone, and holds the whole program.
    HWND owner = mainForm ? mainForm->widget->hwnd : nullptr;
    if (owner && !IsWindowVisible(owner))
        owner = nullptr;
    NormalizeTopMosts();
    const int answer = MessageBoxW(owner, WidenUtf8(Text).c_str(), WidenUtf8(Caption).c_str(),
                                   static_cast<UINT>(Flags) | (owner ? 0 : MB_TASKMODAL));
    RestoreTopMosts();
    return answer;
}

std::string TApplication::Title() const
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring_view file(path);
    return TitleFromFileName(NarrowToUtf8(file.substr(file.find_last_of(L"\\/") + 1)));
}
