// TForm and its window.
#include "platform/forms/layer.h"
#include "platform/forms/qt/widgets.h"

#include <QCoreApplication>
#include <vector>

namespace forms_qt
{

// A form is a Qt top-level window whose size can follow its controls. The TForm constructor puts a
// FormWindow in the Widget, and the unchecked As<FormWindow> casts rely on that. FitForm lets a
// control reach Fit through its window, and auto size and font changes call it directly.
FormWindow::FormWindow(TForm* form) : form(form) {}

void FormWindow::Fit()
{
    if (!autoSize)
        return;
    std::vector<forms::Bounds> shown;
    for (QObject* child : children()) {
        // Hidden controls and child windows such as dialogs take no room. isHidden() is asked, not
        // isVisible(), because controls of a form not yet shown are not visible but must count.
        auto* control = qobject_cast<QWidget*>(child);
        if (control && !control->isWindow() && !control->isHidden())
            shown.push_back({control->x(), control->y(), control->width(), control->height()});
    }
    const forms::ClientSize size = forms::AutoSizedClient(shown);
    resize(size.width, size.height);
}

void FormWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // Closing the main form ends the event loop with code 0; closing another form leaves it
    // running.
    if (Application->MainForm() == form)
        QCoreApplication::exit(0);
}

void FitForm(QWidget* control)
{
    if (auto* form = dynamic_cast<FormWindow*>(control->window()))
        form->Fit();
}

} // namespace forms_qt

using namespace forms_qt;

// --- TForm

TForm::TForm(TComponent* Owner, std::string_view Name)
    : TWinControl(Owner, nullptr, Name, new Widget(new FormWindow(this)))
{
    SetFormFont(TFont{});
}

void TForm::SetCaption(std::string_view Caption)
{
    widget->q->setWindowTitle(ToQ(Caption));
}

std::string TForm::Caption() const
{
    return widget->q->windowTitle().toStdString();
}

void TForm::SetClientSize(int ClientWidth, int ClientHeight)
{
    widget->q->resize(ClientWidth, ClientHeight);
}

int TForm::ClientWidth() const
{
    return widget->q->width();
}

int TForm::ClientHeight() const
{
    return widget->q->height();
}

void TForm::SetAutoSize(bool AutoSize)
{
    // The flag goes first, as Fit returns at once without it. Turning it off keeps the current
    // size.
    As<FormWindow>(widget)->autoSize = AutoSize;
    As<FormWindow>(widget)->Fit();
}

void TForm::SetFormFont(const TFont& Font)
{
    // Controls without a font of their own take it, and labels refit themselves.
    widget->q->setFont(MakeFont(Font));
    As<FormWindow>(widget)->Fit();
}

void TForm::Show()
{
    widget->q->show();
    widget->q->raise();
    widget->q->activateWindow();
}

bool TForm::Visible() const
{
    return widget->q->isVisible();
}
