// The Qt side of the forms layer that its files share. Private: only the files in qt/
// include it, so that Qt stays out of forms.h.
#pragma once

#include "platform/forms/forms.h"
#include "platform/forms/layer.h"

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QStyle>
#include <QWidget>
#include <string>
#include <string_view>

// A control's Qt widget. The pointer goes null when Qt deletes the widget with its window.
struct Widget {
    explicit Widget(QWidget* widget) : q(widget) {}
    QPointer<QWidget> q;
    TColor fontColor = clWindowText;
};

namespace forms_qt
{

template <class T> T* As(const Widget* widget)
{
    return static_cast<T*>(widget->q.data());
}

inline QString ToQ(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The font a TFont describes, sized as Windows sizes it.
QFont MakeFont(const TFont& font);
// The margins that put Qt's line of the font where Windows puts its character cell.
QMargins WindowsCellMargins(const QFont& font);

// A form's window. With auto size on, its client area ends at the controls' farthest edges.
class FormWindow : public QWidget
{
  public:
    explicit FormWindow(TForm* form);

    void Fit();

    bool autoSize = false;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    TForm* form;
};

// The widget a control is made in: its parent's. A widget is made in its parent from the start,
// so that it never takes on the application's font, which would be loaded for nothing.
QWidget* ParentWidgetOf(TWinControl* parent);

// Fits the form window the control sits in, if it sits in one.
void FitForm(QWidget* control);

// A label as wide as its caption and as high as the font's cell, with the text's baseline
// where Windows puts it.
class AutoLabel : public QLabel
{
  public:
    explicit AutoLabel(QWidget* parent);

    void Fit();

  protected:
    void changeEvent(QEvent* event) override;
};

// The application's style: the one Qt picks, with the framework's drop-down lists.
QStyle* MakeApplicationStyle();

// The running executable's file, read before Qt is up.
std::string ExecutablePath();

// Set once Qt's globals may be gone: forms destroyed then leave their widgets, like the
// QApplication, to the end of the process.
extern bool widgetsOutliveControls;

} // namespace forms_qt
