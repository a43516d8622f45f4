// TMemo on a QPlainTextEdit that wraps words and has no scroll bars.
#include "platform/forms/layer.h"
#include "platform/forms/qt/widgets.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <string>

using namespace forms_qt;

namespace forms
{

// The memo's text lives in the QPlainTextEdit alone and crosses as UTF-8. The casts are unchecked,
// so the widget must be one that the TMemo constructor made, which it also hands to Lines.
std::string MemoText(const Widget* memo)
{
    return As<QPlainTextEdit>(memo)->toPlainText().toStdString();
}

void AppendToMemo(Widget* memo, std::string_view text)
{
    auto* edit = As<QPlainTextEdit>(memo);
    // A fresh cursor has no selection, so inserting at the end replaces nothing the user selected.
    // No line break is added.
    QTextCursor cursor(edit->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(ToQ(text));
    // Moving the edit's own cursor to the end lets the next call scroll there.
    edit->setTextCursor(cursor);
    edit->ensureCursorVisible();
}

} // namespace forms

TMemo::TMemo(TComponent* Owner, TWinControl* Parent, std::string_view Name)
    : TCustomEdit(Owner, Parent, Name, new Widget(new QPlainTextEdit(ParentWidgetOf(Parent)))),
      Lines(new forms::MemoLines(widget))
{
    auto* edit = As<QPlainTextEdit>(widget);
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setTabChangesFocus(true);
}

void TMemo::Clear()
{
    As<QPlainTextEdit>(widget)->clear();
}
