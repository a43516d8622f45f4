// TMemo on a multi-line EDIT that wraps words and has no scroll bars, and its lines.
#include "platform/forms/win32/widgets.h"

#include <commctrl.h>
#include <string>
#include <vector>

using namespace forms_win32;

namespace
{

// A memo's lines: its text cut at its line breaks. Each added line ends with a line break,
// as the framework's memo does, so an empty last line after the final break is not a line.
class MemoLines : public TStrings
{
  public:
    explicit MemoLines(Widget* widget) : widget(widget) {}

    void Add(std::string_view Line) override
    {
        std::string text = TextOf(widget->hwnd);
        if (!text.empty() && !text.ends_with("\r\n"))
            text += "\r\n";
        text += Line;
        text += "\r\n";
        SetTextOf(widget->hwnd, text);
        // The end of the text is shown, as after typing it.
        const auto end = static_cast<WPARAM>(GetWindowTextLengthW(widget->hwnd));
        SendMessageW(widget->hwnd, EM_SETSEL, end, static_cast<LPARAM>(end));
        SendMessageW(widget->hwnd, EM_SCROLLCARET, 0, 0);
    }

    int Count() const override { return static_cast<int>(Split().size()); }

    std::string Strings(int Index) const override
    {
        const std::vector<std::string> lines = Split();
        if (Index < 0 || Index >= static_cast<int>(lines.size()))
            throw Exception("List index out of bounds (" + std::to_string(Index) + ")");
        return lines[static_cast<std::size_t>(Index)];
    }

  private:
    std::vector<std::string> Split() const
    {
        const std::string text = TextOf(widget->hwnd);
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find("\r\n", start);
            if (end == std::string::npos) {
                lines.push_back(text.substr(start));
                break;
            }
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return lines;
    }

    Widget* widget;
};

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

TMemo::TMemo(TComponent* Owner, TWinControl* Parent, std::string_view Name)
    : TWinControl(Owner, Parent, Name,
                  MakeControl(Parent, L"EDIT",
                              WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL,
                              WS_EX_CLIENTEDGE)),
      Lines(new MemoLines(widget))
{
    SetWindowSubclass(widget->hwnd, MemoKeys, 0, 0);
}

TMemo::~TMemo()
{
    delete Lines;
}

void TMemo::Clear()
{
    SetWindowTextW(widget->hwnd, L"");
}
