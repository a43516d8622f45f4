// TMemo and its lines.
#include "platform/forms/qt/widgets.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <string>

using namespace forms_qt;

namespace
{

// A memo's lines. Each added line ends with a line break, as the framework's memo does, so
// an empty last line after the final break is not a line.
class MemoLines : public TStrings
{
  public:
    explicit MemoLines(Widget* widget) : widget(widget) {}

    void Add(std::string_view Line) override
    {
        auto* edit = As<QPlainTextEdit>(widget);
        QTextCursor cursor(edit->document());
        cursor.movePosition(QTextCursor::End);
        if (!cursor.block().text().isEmpty())
            cursor.insertBlock();
        cursor.insertText(ToQ(Line));
        cursor.insertBlock();
        edit->setTextCursor(cursor);
        edit->ensureCursorVisible();
    }

    int Count() const override
    {
        const QTextDocument* document = As<QPlainTextEdit>(widget)->document();
        return document->blockCount() - (document->lastBlock().text().isEmpty() ? 1 : 0);
    }

    std::string Strings(int Index) const override
    {
        if (Index < 0 || Index >= Count())
            throw Exception("List index out of bounds (" + std::to_string(Index) + ")");
        return As<QPlainTextEdit>(widget)
            ->document()
            ->findBlockByNumber(Index)
            .text()
            .toStdString();
    }

  private:
    Widget* widget;
};

} // namespace

TMemo::TMemo(TComponent* Owner, TWinControl* Parent, std::string_view Name)
    : TWinControl(Owner, Parent, Name, new Widget(new QPlainTextEdit)), Lines(new MemoLines(widget))
{
    auto* edit = As<QPlainTextEdit>(widget);
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setTabChangesFocus(true);
}

TMemo::~TMemo()
{
    delete Lines;
}

void TMemo::Clear()
{
    As<QPlainTextEdit>(widget)->clear();
}
