// TControl, a component with a Qt widget.
#include "platform/forms/layer.h"
#include "platform/forms/qt/widgets.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QTextDocument>
#include <QVariant>
#include <vector>

using namespace forms_qt;

namespace
{

constexpr char tabOrderProperty[] = "TabOrder";
constexpr char hintProperty[] = "Hint";

struct OrderedControl {
    QWidget* control;
    int tabOrder;
};

// Chains the window's ordered controls by their tab order. Each order is read once, before
// the sort: a property is looked up by its name.
void ApplyTabOrder(QWidget* window)
{
    std::vector<OrderedControl> ordered;
    for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (const QVariant tabOrder = control->property(tabOrderProperty); tabOrder.isValid())
            ordered.push_back({control, tabOrder.toInt()});
    forms::SortByTabOrder(ordered, [](const OrderedControl& c) { return c.tabOrder; });
    for (std::size_t i = 1; i < ordered.size(); ++i)
        QWidget::setTabOrder(ordered[i - 1].control, ordered[i].control);
}

} // namespace

// The widget is made in its parent already (ParentWidgetOf).
TControl::TControl(TComponent* Owner, TWinControl*, std::string_view Name, Widget* widget)
    : TComponent(Owner), widget(widget)
{
    widget->q->setObjectName(ToQ(Name));
}

namespace forms_qt
{

QWidget* ParentWidgetOf(TWinControl* parent)
{
    return parent ? WidgetOf::Of(parent)->q.data() : nullptr;
}

} // namespace forms_qt

TControl::~TControl()
{
    if (QWidget* q = widget->q; q && !widgetsOutliveControls) {
        // The handlers of the derived control are gone already.
        q->blockSignals(true);
        delete q;
    }
    delete widget;
}

std::string TControl::Name() const
{
    return widget->q->objectName().toStdString();
}

void TControl::SetBounds(int Left, int Top, int Width, int Height)
{
    QWidget* q = widget->q;
    q->setGeometry(Left, Top, Width, Height);
    if (auto* label = dynamic_cast<AutoLabel*>(q))
        label->Fit();
    FitForm(q);
}

int TControl::Left() const
{
    return widget->q->x();
}

int TControl::Top() const
{
    return widget->q->y();
}

int TControl::Width() const
{
    return widget->q->width();
}

int TControl::Height() const
{
    return widget->q->height();
}

void TControl::SetTabOrder(int TabOrder)
{
    widget->q->setProperty(tabOrderProperty, TabOrder);
    ApplyTabOrder(widget->q->window());
}

void TControl::SetFont(const TFont& Font)
{
    widget->q->setFont(MakeFont(Font));
    FitForm(widget->q);
}

void TControl::SetFontColor(TColor Color)
{
    QWidget* q = widget->q;
    // A label draws its text in the colour of text on the window's face, an edit in that of
    // text in a box.
    const QPalette::ColorRole role =
        qobject_cast<QLabel*>(q) ? QPalette::WindowText : QPalette::Text;
    // The system's colours as the application's palette has them for the control's class.
    const QPalette system = QApplication::palette(q);
    QColor color = system.color(QPalette::Active, role);
    if (Color == clGrayText)
        color = system.color(QPalette::Disabled, role);
    else if (Color == clRed)
        color = QColor::fromRgb(forms::RedRgb);
    QPalette palette = q->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, role, color);
    q->setPalette(palette);
    widget->fontColor = Color;
}

TColor TControl::FontColor() const
{
    return widget->fontColor;
}

void TControl::SetHint(std::string_view Hint)
{
    // Qt would take a hint that looks like markup for markup: such a hint is shown as plain text
    // written in markup. Any other is given as it is, which Qt shows on one line.
    const QString hint = ToQ(Hint);
    widget->q->setProperty(hintProperty, hint);
    widget->q->setToolTip(
        Qt::mightBeRichText(hint) ? Qt::convertFromPlainText(hint, Qt::WhiteSpaceNoWrap) : hint);
}

std::string TControl::Hint() const
{
    return widget->q->property(hintProperty).toString().toStdString();
}
