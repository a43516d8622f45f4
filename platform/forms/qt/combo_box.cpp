// TComboBox, with the framework's completion of typed text, and a long text shown by its start
// and its end while the box is not being edited.
#include "platform/forms/layer.h"
#include "platform/forms/qt/widgets.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QScopedValueRollback>
#include <QStringList>
#include <QStringListModel>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace forms_qt;

namespace
{

// The edit of a drop-down combo box. While it handles a key, or the text an input method
// composed, it tells that an edit of its text is a step of typing, and how much of the text the
// key kept (the text less its selection); but a key that pastes brings a whole text, as do the
// edits that come by other routes: the edit's menu, the middle button's paste of the
// selection, a drop. While Enter is handled or the focus leaves it (to a box, another
// control or the dropped-down list) it tells that the editing is finishing: Qt then makes the
// item that matches the text current and reports it as chosen, though the operator chose
// nothing and the text stays as it was. It says when the keyboard leaves it for another
// control of its window.
class ComboEdit : public QLineEdit
{
    // The room QLineEdit leaves each side of its text, inside its contents; a text fits it,
    // unscrolled, with a pixel to spare for the caret after it.
    static constexpr int LineEditMargin = 2;
    static constexpr int CaretWidth = 1;

  public:
    using QLineEdit::QLineEdit;

    qsizetype keptLength = -1; // -1 but while typing
    bool finishing = false;
    std::function<void()> leftForAnotherControl;

  protected:
    // Without the keyboard, a text too long for the edit shows its start and its end
    // (forms::ElidedInTheMiddle), drawn where Qt draws the text; the text itself stays whole.
    void paintEvent(QPaintEvent* event) override
    {
        if (hasFocus())
            return QLineEdit::paintEvent(event);
        QStyleOptionFrame panel;
        initStyleOption(&panel);
        const QRect contents = style()
                                   ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
                                   .marginsRemoved(textMargins());
        const QFontMetrics metrics = fontMetrics();
        const int height = std::max(metrics.boundingRect(text()).height(), metrics.height());
        const QRect line(contents.x() + LineEditMargin,
                         contents.y() + (contents.height() - height + 1) / 2,
                         contents.width() - 2 * LineEditMargin, height);
        const QString elided = ToQ(forms::ElidedInTheMiddle(
            text().toStdString(), line.width() - CaretWidth,
            [&metrics](std::string_view piece) { return metrics.horizontalAdvance(ToQ(piece)); }));
        if (elided == text())
            return QLineEdit::paintEvent(event);
        QPainter painter(this);
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
        painter.setClipRect(contents);
        painter.setPen(palette().text().color());
        painter.drawText(line, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, elided);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        const QScopedValueRollback kept(keptLength, event->matches(QKeySequence::Paste)
                                                        ? -1
                                                        : text().size() - selectedText().size());
        const QScopedValueRollback enter(finishing, event->key() == Qt::Key_Return ||
                                                        event->key() == Qt::Key_Enter);
        QLineEdit::keyPressEvent(event);
    }
    void inputMethodEvent(QInputMethodEvent* event) override
    {
        const QScopedValueRollback kept(keptLength, text().size() - selectedText().size());
        QLineEdit::inputMethodEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        {
            const QScopedValueRollback leaving(finishing, true);
            QLineEdit::focusOutEvent(event);
        }
        // The list dropping down, a box, or another window takes the keyboard otherwise: the
        // focus then is in another window, or in none of this program's.
        const QWidget* next = QApplication::focusWidget();
        if (next && next->window() == window() && !parentWidget()->isAncestorOf(next) &&
            leftForAnotherControl)
            leftForAnotherControl();
    }
};

std::vector<std::string> ItemsOf(const QComboBox* combo)
{
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i)
        items.push_back(combo->itemText(i).toStdString());
    return items;
}

// Completes typed text as the framework does (forms::CompletionOf), selecting the completed
// tail.
void Complete(QComboBox* combo, ComboEdit* edit, const QString& text)
{
    const bool typedAtEnd = edit->keptLength >= 0 && text.size() > edit->keptLength &&
                            edit->cursorPosition() == text.size();
    const auto item = forms::CompletionOf(ItemsOf(combo), text.toStdString(), typedAtEnd);
    if (!item)
        return;
    const QString completed = combo->itemText(static_cast<int>(*item));
    edit->setText(completed);
    edit->setSelection(static_cast<int>(text.size()),
                       static_cast<int>(completed.size() - text.size()));
}

// A combo box's frame, and the width of its drop-down button: the system's on Windows at
// 96 dpi, in Qt's pixels, which scale with the screen.
constexpr int ComboFrame = 2;
constexpr int ComboArrowWidth = 17;

// Lists drop down below their box as the framework's do, so that the number of rows holds for
// every combo box: the style Qt picks pops a list that takes no typing up over the whole
// screen instead. The rest is the style Qt picks.
class DropDownStyle : public QProxyStyle
{
  public:
    // The text of a box as narrow as the address list's 42 pixels needs all the room that
    // Windows gives it: its frame and a drop-down button as wide as the system's scroll bar
    // arrow, the rest for the text. The style Qt picks keeps wider margins and reads 120 as
    // "12(".
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override
    {
        const QRect given = QProxyStyle::subControlRect(control, option, part, widget);
        if (control != CC_ComboBox || (part != SC_ComboBoxArrow && part != SC_ComboBoxEditField))
            return given;
        const QRect box = option->rect;
        const QRect arrow(box.right() - ComboFrame - ComboArrowWidth + 1, box.top(),
                          ComboArrowWidth, box.height());
        if (part == SC_ComboBoxArrow)
            return visualRect(option->direction, box, arrow);
        const QRect text(box.left() + ComboFrame, given.top(),
                         arrow.left() - box.left() - ComboFrame, given.height());
        return visualRect(option->direction, box, text);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// A combo box that says when its list is about to drop down, however the operator drops it.
class DropDownCombo : public QComboBox
{
  public:
    using QComboBox::QComboBox;

    std::function<void()> beforeDropDown;

    void showPopup() override
    {
        if (beforeDropDown)
            beforeDropDown();
        // As wide as the widest item, so that no name is cut short ("ttyUSB10" and "ttyACM10"
        // would both read "tt…10"); the box keeps its own width.
        QAbstractItemView* list = view();
        // The list is made when it first drops down, under the style Qt picked, which scrolls
        // with arrows instead.
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        auto* container = qobject_cast<QFrame*>(list->window());
        const int frames = 2 * (list->frameWidth() + (container ? container->frameWidth() : 0));
        const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        list->window()->setMinimumWidth(list->sizeHintForColumn(0) + frames + scrollBar);
        QComboBox::showPopup();
    }
};

} // namespace

// The application's, not the combo boxes' own: a style of a widget's own is a second instance
// of the style Qt picks, made and applied to that widget alone.
QStyle* forms_qt::MakeApplicationStyle()
{
    return new DropDownStyle;
}

TComboBox::TComboBox(TComponent* Owner, TWinControl* Parent, std::string_view Name,
                     TComboBoxStyle Style)
    : TWinControl(Owner, Parent, Name, new Widget(new DropDownCombo(ParentWidgetOf(Parent))))
{
    auto* combo = As<DropDownCombo>(widget);
    combo->beforeDropDown = [this] { Application->CallHandler(OnDropDown, this); };
    combo->setInsertPolicy(QComboBox::NoInsert); // Enter must not add the text as an item
    combo->setModel(new QStringListModel(combo));
    combo->setMaxVisibleItems(forms::DroppedDownRows);
    ComboEdit* edit = nullptr;
    if (Style == csDropDown) {
        edit = new ComboEdit(combo);
        combo->setLineEdit(edit);
        combo->setCompleter(nullptr); // completion is ours, as the framework does it
        QObject::connect(edit, &QLineEdit::textEdited, combo,
                         [this, combo, edit](const QString& text) {
                             if (edit->keptLength < 0) {
                                 // A whole text is reported once what brought it is over. The
                                 // edit's menu deletes itself once closed, and a box that the
                                 // handler brings up would let that happen while the menu's Paste
                                 // is still running.
                                 QMetaObject::invokeMethod(
                                     combo, [this] { Application->CallHandler(OnChange, this); },
                                     Qt::QueuedConnection);
                                 return;
                             }
                             const QScopedValueRollback step(typing, true);
                             Complete(combo, edit, text);
                             Application->CallHandler(OnChange, this);
                         });
        const auto editingDone = [this] { Application->CallHandler(OnEditingDone, this); };
        QObject::connect(edit, &QLineEdit::returnPressed, combo, editingDone);
        edit->leftForAnotherControl = editingDone;
    }
    QObject::connect(combo, &QComboBox::activated, combo, [this, edit] {
        if (!edit || !edit->finishing)
            Application->CallHandler(OnChange, this);
    });
}

void TComboBox::SetItems(const std::vector<std::string>& Items)
{
    auto* combo = As<QComboBox>(widget);
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(Items.size()));
    for (const std::string& item : Items)
        texts.append(ToQ(item));
    // The list's items are one list of texts, set at once: item by item, the address list's
    // 247 would each be a change of the list that the box takes in.
    static_cast<QStringListModel*>(combo->model())->setStringList(texts);
    combo->setCurrentIndex(-1); // Qt would choose the first item; the framework chooses none
}

int TComboBox::ItemCount() const
{
    return As<QComboBox>(widget)->count();
}

std::string TComboBox::Item(int Index) const
{
    return As<QComboBox>(widget)->itemText(Index).toStdString();
}

void TComboBox::SetItemIndex(int ItemIndex)
{
    As<QComboBox>(widget)->setCurrentIndex(ItemIndex);
}

std::string TComboBox::Text() const
{
    return As<QComboBox>(widget)->currentText().toStdString();
}

void TComboBox::SetText(std::string_view Text)
{
    auto* combo = As<QComboBox>(widget);
    const QString text = ToQ(Text);
    combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    if (combo->isEditable())
        combo->setEditText(text);
}

void TComboBox::ChooseItem(int ItemIndex)
{
    auto* combo = As<QComboBox>(widget);
    combo->setCurrentIndex(ItemIndex);
    emit combo->activated(ItemIndex);
}
