// TComboBox on a Win32 COMBOBOX: a drop-down list, or a drop-down with an edit that
// completes typed text to the first matching item, as the framework's does.
#include "platform/forms/layer.h"
#include "platform/forms/win32/widgets.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace forms_win32;

namespace
{

std::wstring ItemText(HWND combo, int index)
{
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR)
        return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

bool HasEdit(HWND combo)
{
    return (GetWindowLongW(combo, GWL_STYLE) & 0x3) == CBS_DROPDOWN;
}

// The text the combo box shows now, as the layer's own doing: no change of the operator's.
void Saw(Widget* widget)
{
    widget->seenText = WidenUtf8(TextOf(widget->hwnd));
    widget->typedLength = widget->seenText.size();
}

std::vector<std::string> ItemsOf(HWND combo)
{
    std::vector<std::string> items;
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        items.push_back(NarrowToUtf8(ItemText(combo, i)));
    return items;
}

// Completes typed text as the framework does (forms::CompletionOf), selecting the completed
// tail.
void Complete(Widget* widget, const std::wstring& typed)
{
    HWND combo = widget->hwnd;
    DWORD caret = 0;
    SendMessageW(combo, CB_GETEDITSEL, 0, reinterpret_cast<LPARAM>(&caret));
    widget->seenText = typed;
    const bool typedAtEnd =
        widget->typingKey && typed.size() > widget->typedLength && caret == typed.size();
    widget->typedLength = typed.size();
    const auto item = forms::CompletionOf(ItemsOf(combo), NarrowToUtf8(typed), typedAtEnd);
    if (!item)
        return;
    const std::wstring completed = ItemText(combo, static_cast<int>(*item));
    SetWindowTextW(combo, completed.c_str());
    SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(typed.size(), completed.size()));
    widget->seenText = completed;
}

// The character that Ctrl+V makes, on which an edit pastes.
constexpr WPARAM CtrlV = 0x16;

// The edit of a drop-down combo box: while it handles a key, an edit of its text is a step of
// typing, but for the keys that paste, which bring a whole text: Ctrl+V, as its character, and
// Shift+Insert, as the key Insert (which types nothing on its own). An edit chosen from the
// edit's menu comes with no key.
LRESULT CALLBACK ComboEditKeys(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                               DWORD_PTR data)
{
    auto* widget = reinterpret_cast<Widget*>(data);
    const bool typingKey = widget->typingKey;
    switch (message) {
    case WM_KEYDOWN:
        widget->typingKey = wParam != VK_INSERT;
        break;
    case WM_CHAR:
        widget->typingKey = wParam != CtrlV;
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(hwnd, ComboEditKeys, id);
        break;
    }
    const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
    widget->typingKey = typingKey;
    return result;
}

// Besides the text and its scroll bar, a dropped list needs its frame and a margin each side
// of the text, at 96 dpi.
constexpr int ListFramesAndMargins = 2 * 1 + 2 * 2;

// The list drops down as wide as its widest item, so that no name is cut short ("ttyUSB10"
// and "COM10" read whole); the box keeps its own width, and the list is never narrower.
void FitDroppedWidth(HWND combo)
{
    HDC dc = GetDC(combo);
    const HGDIOBJ formerFont =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(combo, WM_GETFONT, 0, 0)));
    int widest = 0;
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        const std::wstring item = ItemText(combo, i);
        SIZE extent{};
        GetTextExtentPoint32W(dc, item.c_str(), static_cast<int>(item.size()), &extent);
        widest = std::max(widest, static_cast<int>(extent.cx));
    }
    SelectObject(dc, formerFont);
    ReleaseDC(combo, dc);
    const int extra = GetSystemMetrics(SM_CXVSCROLL) + Scaled(ListFramesAndMargins, DpiOf(combo));
    SendMessageW(combo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(widest + extra), 0);
}

// Draws the edit's text elided in its middle (forms::ElidedInTheMiddle) where the edit draws its
// own, on the colours the edit asks for; false where the whole text fits, for the edit to draw.
bool PaintElided(HWND edit)
{
    const std::string whole = TextOf(edit);
    RECT room{};
    SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&room));
    const auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(edit, WM_GETFONT, 0, 0));
    HDC measuring = GetDC(edit);
    const HGDIOBJ measuringFont = SelectObject(measuring, font);
    const std::wstring shown = WidenUtf8(forms::ElidedInTheMiddle(
        whole, room.right - room.left, [measuring](std::string_view piece) {
            const std::wstring text = WidenUtf8(piece);
            SIZE extent{};
            GetTextExtentPoint32W(measuring, text.c_str(), static_cast<int>(text.size()), &extent);
            return static_cast<int>(extent.cx);
        }));
    SelectObject(measuring, measuringFont);
    ReleaseDC(edit, measuring);
    if (shown == WidenUtf8(whole))
        return false;
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(edit, &paint);
    // The combo box passes the question on to the form, as for the edit's own drawing.
    const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(edit), WM_CTLCOLOREDIT,
                                                             reinterpret_cast<WPARAM>(dc),
                                                             reinterpret_cast<LPARAM>(edit)));
    RECT client{};
    GetClientRect(edit, &client);
    FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_WINDOW));
    const HGDIOBJ formerFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    ExtTextOutW(dc, room.left, room.top, ETO_CLIPPED, &room, shown.c_str(),
                static_cast<UINT>(shown.size()), nullptr);
    SelectObject(dc, formerFont);
    EndPaint(edit, &paint);
    return true;
}

// The room a combo box's edit leaves each side of its text, at 96 dpi: the font's own margins
// leave the port list's 57 pixels too little for "COM1".
constexpr int EditMargin = 1;

void SetEditMargins(HWND edit)
{
    const int margin = Scaled(EditMargin, DpiOf(edit));
    SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(margin, margin));
}

// A combo box's edit without the keyboard shows a text too long for it by its start and its
// end; the text itself stays whole, and with the keyboard the edit shows it as usual. Its
// margins are set again with each font, which sets them to the font's.
LRESULT CALLBACK ElidedWithoutKeyboard(HWND edit, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR, DWORD_PTR)
{
    switch (message) {
    case WM_SETFONT: {
        const LRESULT result = DefSubclassProc(edit, message, wParam, lParam);
        SetEditMargins(edit);
        return result;
    }
    case WM_PAINT:
        if (GetFocus() != edit && PaintElided(edit))
            return 0;
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_SETTEXT: {
        // The edit draws only what changed; the elided text changes as a whole.
        const LRESULT result = DefSubclassProc(edit, message, wParam, lParam);
        InvalidateRect(edit, nullptr, TRUE);
        return result;
    }
    case WM_NCDESTROY:
        RemoveWindowSubclass(edit, ElidedWithoutKeyboard, 0);
        break;
    }
    return DefSubclassProc(edit, message, wParam, lParam);
}

} // namespace

TComboBox::TComboBox(TComponent* Owner, TWinControl* Parent, std::string_view Name,
                     TComboBoxStyle Style)
    : TWinControl(Owner, Parent, Name,
                  MakeControl(Parent, L"COMBOBOX",
                              WS_TABSTOP | WS_VSCROLL |
                                  (Style == csDropDownList ? CBS_DROPDOWNLIST
                                                           : CBS_DROPDOWN | CBS_AUTOHSCROLL)))
{
    SendMessageW(widget->hwnd, CB_SETMINVISIBLE, forms::DroppedDownRows, 0);
    if (Style == csDropDown) {
        widget->onEditingDone = [this] { Application->CallHandler(OnEditingDone, this); };
        COMBOBOXINFO parts{};
        parts.cbSize = sizeof parts;
        GetComboBoxInfo(widget->hwnd, &parts);
        SetWindowSubclass(parts.hwndItem, ComboEditKeys, 0, reinterpret_cast<DWORD_PTR>(widget));
        SetWindowSubclass(parts.hwndItem, ElidedWithoutKeyboard, 0, 0);
        SetEditMargins(parts.hwndItem);
    }
    widget->onCommand = [this](WORD code) {
        HWND combo = widget->hwnd;
        switch (code) {
        case CBN_DROPDOWN:
            Application->CallHandler(OnDropDown, this);
            FitDroppedWidth(combo);
            break;
        case CBN_SELCHANGE: {
            // The edit still holds the old text here: the chosen item's is put in it.
            const LRESULT chosen = SendMessageW(combo, CB_GETCURSEL, 0, 0);
            if (chosen == CB_ERR)
                break;
            if (HasEdit(combo))
                SetWindowTextW(combo, ItemText(combo, static_cast<int>(chosen)).c_str());
            Saw(widget);
            Application->CallHandler(OnChange, this);
            break;
        }
        case CBN_EDITCHANGE: {
            const std::wstring typed = WidenUtf8(TextOf(combo));
            // The notification can come with the text as it was: that is no change.
            if (typed == widget->seenText)
                break;
            typing = widget->typingKey;
            Complete(widget, typed);
            Application->CallHandler(OnChange, this);
            typing = false;
            break;
        }
        case CBN_KILLFOCUS:
            // Where the keyboard went is known once it is there, and a handler may bring up a
            // box, which no window may do while it is losing the keyboard.
            PostMessageW(GetParent(combo), FocusLeftMessage, reinterpret_cast<WPARAM>(combo), 0);
            break;
        }
    };
}

void TComboBox::SetItems(const std::vector<std::string>& Items)
{
    SendMessageW(widget->hwnd, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : Items)
        SendMessageW(widget->hwnd, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(WidenUtf8(item).c_str()));
    Saw(widget);
}

int TComboBox::ItemCount() const
{
    return static_cast<int>(SendMessageW(widget->hwnd, CB_GETCOUNT, 0, 0));
}

std::string TComboBox::Item(int Index) const
{
    return NarrowToUtf8(ItemText(widget->hwnd, Index));
}

void TComboBox::SetItemIndex(int ItemIndex)
{
    SendMessageW(widget->hwnd, CB_SETCURSEL, static_cast<WPARAM>(ItemIndex), 0);
    Saw(widget);
}

std::string TComboBox::Text() const
{
    return TextOf(widget->hwnd);
}

void TComboBox::SetText(std::string_view Text)
{
    const std::wstring text = WidenUtf8(Text);
    const LRESULT index = SendMessageW(widget->hwnd, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(widget->hwnd, CB_SETCURSEL, static_cast<WPARAM>(index == CB_ERR ? -1 : index), 0);
    if (HasEdit(widget->hwnd))
        SetWindowTextW(widget->hwnd, text.c_str());
    Saw(widget);
}

void TComboBox::ChooseItem(int ItemIndex)
{
    SendMessageW(widget->hwnd, CB_SETCURSEL, static_cast<WPARAM>(ItemIndex), 0);
    Saw(widget);
    Application->CallHandler(OnChange, this);
}
