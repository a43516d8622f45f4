#include "tests/gui_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

BoxAnswerer::BoxAnswerer()
{
    QObject::connect(&timer, &QTimer::timeout, [this] { Answer(); });
    timer.start(10);
}

void BoxAnswerer::Answer()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) {
        modal->close();
        return;
    }
    ShownBox shown{box->text(), box->textFormat(), box->windowTitle(), box->icon(), {}};
    for (QAbstractButton* button : box->buttons())
        shown.buttons.append(box->standardButton(button));
    boxes.push_back(shown);
    if (onShown)
        onShown();
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        ok->click();
    else
        box->reject();
}

QWidget* FindWindow(const QString& name)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == name)
            return window;
    return nullptr;
}

bool ShowActive(QWidget* window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

QString FocusedControl()
{
    // Controls sit directly on their form; the focus may be on a widget inside one.
    QWidget* widget = QApplication::focusWidget();
    while (widget && widget->parentWidget() && !widget->parentWidget()->isWindow())
        widget = widget->parentWidget();
    return widget ? widget->objectName() : QString();
}
