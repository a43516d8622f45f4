// The simple controls on Win32: TLabel (STATIC, sized to its caption), TEdit and TButton; and
// what an edit and a memo share.
#include "platform/forms/win32/widgets.h"

using namespace forms_win32;

// --- TLabel

TLabel::TLabel(TComponent* Owner, TWinControl* Parent, std::string_view Name)
    : TControl(Owner, Parent, Name, MakeControl(Parent, L"STATIC", SS_LEFT | SS_NOPREFIX))
{
}

std::string TLabel::Caption() const
{
    return TextOf(widget->hwnd);
}

void TLabel::SetCaption(std::string_view Caption)
{
    SetTextOf(widget->hwnd, Caption);
    FitLabel(widget->hwnd);
    FitForm(widget->hwnd);
}

// --- TCustomEdit

void TCustomEdit::SetReadOnly(bool ReadOnly)
{
    SendMessageW(widget->hwnd, EM_SETREADONLY, ReadOnly, 0);
}

bool TCustomEdit::ReadOnly() const
{
    return GetWindowLongW(widget->hwnd, GWL_STYLE) & ES_READONLY;
}

// --- TEdit

TEdit::TEdit(TComponent* Owner, TWinControl* Parent, std::string_view Name)
    : TCustomEdit(Owner, Parent, Name,
                  MakeControl(Parent, L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE))
{
}

std::string TEdit::Text() const
{
    return TextOf(widget->hwnd);
}

void TEdit::SetText(std::string_view Text)
{
    // The edit puts the caret at the start of a text it is given, so a text wider than the
    // box shows its beginning and only its tail is cut.
    SetTextOf(widget->hwnd, Text);
}

// --- TButton

TButton::TButton(TComponent* Owner, TWinControl* Parent, std::string_view Name)
    : TWinControl(Owner, Parent, Name, MakeControl(Parent, L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON))
{
    widget->onCommand = [this](WORD code) {
        if (code == BN_CLICKED)
            Click();
    };
}

std::string TButton::Caption() const
{
    return TextOf(widget->hwnd);
}

void TButton::SetCaption(std::string_view Caption)
{
    SetTextOf(widget->hwnd, Caption);
}

void TButton::Click()
{
    Application->CallHandler(OnClick, this);
}
