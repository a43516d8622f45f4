// The simple controls: TLabel with its self-sizing label, TEdit and TButton; and what an edit
// and a memo share.
#include "platform/forms/qt/widgets.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

// --- AutoLabel

namespace forms_qt
{

AutoLabel::AutoLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void AutoLabel::Fit()
{
    setContentsMargins(WindowsCellMargins(font()));
    adjustSize();
    FitForm(this);
}

void AutoLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        Fit();
}

} // namespace forms_qt

using namespace forms_qt;

namespace
{

// A button that Return and Enter press as Space does, as the framework's buttons are: once
// per key press, not again while the key is held down.
class CommandButton : public QPushButton
{
  public:
    using QPushButton::QPushButton;

  protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
            QPushButton::keyPressEvent(event);
            return;
        }
        if (!event->isAutoRepeat())
            click();
    }
};

} // namespace

// --- TLabel

TLabel::TLabel(TComponent* Owner, TWinControl* Parent, std::string_view Name)
    : TControl(Owner, Parent, Name, new Widget(new AutoLabel(ParentWidgetOf(Parent))))
{
}

std::string TLabel::Caption() const
{
    return As<QLabel>(widget)->text().toStdString();
}

void TLabel::SetCaption(std::string_view Caption)
{
    As<AutoLabel>(widget)->setText(ToQ(Caption));
    As<AutoLabel>(widget)->Fit();
}

// --- TCustomEdit

void TCustomEdit::SetReadOnly(bool ReadOnly)
{
    if (auto* edit = qobject_cast<QLineEdit*>(widget->q)) {
        edit->setReadOnly(ReadOnly);
        return;
    }
    auto* memo = As<QPlainTextEdit>(widget);
    memo->setReadOnly(ReadOnly);
    // The keyboard selects too, as in the framework's read-only memo, so that Shift and the
    // arrows mark text to copy.
    if (ReadOnly)
        memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

bool TCustomEdit::ReadOnly() const
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget->q))
        return edit->isReadOnly();
    return As<QPlainTextEdit>(widget)->isReadOnly();
}

// --- TEdit

TEdit::TEdit(TComponent* Owner, TWinControl* Parent, std::string_view Name)
    : TCustomEdit(Owner, Parent, Name, new Widget(new QLineEdit(ParentWidgetOf(Parent))))
{
}

std::string TEdit::Text() const
{
    return As<QLineEdit>(widget)->text().toStdString();
}

void TEdit::SetText(std::string_view Text)
{
    auto* edit = As<QLineEdit>(widget);
    edit->setText(ToQ(Text));
    // The caret goes to the start, as the framework puts it: a text wider than the box shows
    // its beginning and only its tail is cut, wherever the caret stood before.
    edit->setCursorPosition(0);
}

// --- TButton

TButton::TButton(TComponent* Owner, TWinControl* Parent, std::string_view Name)
    : TWinControl(Owner, Parent, Name, new Widget(new CommandButton(ParentWidgetOf(Parent))))
{
    auto* button = As<QPushButton>(widget);
    QObject::connect(button, &QPushButton::clicked, button,
                     [this] { Application->CallHandler(OnClick, this); });
}

std::string TButton::Caption() const
{
    return As<QPushButton>(widget)->text().toStdString();
}

void TButton::SetCaption(std::string_view Caption)
{
    As<QPushButton>(widget)->setText(ToQ(Caption));
}

void TButton::Click()
{
    As<QPushButton>(widget)->click();
}
