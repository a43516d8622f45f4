// TMemo on a multi-line EDIT that wraps words and has no scroll bars.
#include "platform/forms/layer.h"
#include "platform/forms/win32/widgets.h"

#include <string>

using namespace forms_win32;

namespace
{

std::string Replaced(std::string text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Tab leaves the memo for the next control, as the framework's memo does unless it wants
// tabs; Return still makes a new line.
LRESULT CALLBACK MemoKeys(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                          DWORD_PTR)
{
    LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
    if (message == WM_GETDLGCODE) {
        const auto* key = reinterpret_cast<const MSG*>(lParam);
        result &= ~DLGC_WANTTAB;
        if (key && key->message == WM_KEYDOWN && key->wParam == VK_TAB)
            result &= ~DLGC_WANTALLKEYS;
    }
    return result;
}

} // namespace

// The EDIT's lines end with "\r\n".
namespace forms
{

std::string MemoText(const Widget* memo)
{
    return Replaced(TextOf(memo->hwnd), "\r\n", "\n");
}

void AppendToMemo(Widget* memo, std::string_view text)
{
    SetTextOf(memo->hwnd, TextOf(memo->hwnd) + Replaced(std::string(text), "\n", "\r\n"));
    // The end of the text is shown, as after typing it.
    const auto end = static_cast<WPARAM>(GetWindowTextLengthW(memo->hwnd));
    SendMessageW(memo->hwnd, EM_SETSEL, end, static_cast<LPARAM>(end));
    SendMessageW(memo->hwnd, EM_SCROLLCARET, 0, 0);
}

} // namespace forms

TMemo::TMemo(TComponent* Owner, TWinControl* Parent, std::string_view Name)
    : TCustomEdit(Owner, Parent, Name,
                  MakeControl(Parent, L"EDIT",
                              WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL,
                              WS_EX_CLIENTEDGE)),
      Lines(new forms::MemoLines(widget))
{
    SetWindowSubclass(widget->hwnd, MemoKeys, 0, 0);
    widget->subclass = MemoKeys;
}

void TMemo::Clear()
{
    SetWindowTextW(widget->hwnd, L"");
}
