// Helpers for tests of windows: answering the modal boxes a test brings up, finding the
// widgets of forms by name, and giving a window the keyboard.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

// What a modal message box showed.
struct ShownBox {
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    QSize size; // with its frame
};

// Answers every modal message box shown while it lives with its OK button, and keeps what
// each one showed. onShown runs while a box is up, before it is answered.
class BoxAnswerer
{
  public:
    BoxAnswerer();
    std::vector<ShownBox> boxes;
    std::function<void()> onShown;

  private:
    void Answer();
    QTimer timer;
};

// The top-level window of that object name, or null.
QWidget* FindWindow(const QString& name);

// The widget of that object name on the named window, or null.
template <class T> T* FindControl(const QString& window, const QString& name)
{
    QWidget* found = FindWindow(window);
    return found ? found->findChild<T*>(name) : nullptr;
}

// Shows the window and waits until it has the keyboard; false if it never gets it.
bool ShowActive(QWidget* window);

// The object name of the control that has the keyboard focus (the named widget that holds the
// focused one, for a control made of several widgets); empty when nothing has it.
QString FocusedControl();

// What a box shows inside its frame, as drawn now.
QImage InsideOfFrame(QWidget* box);

// The colour text is drawn in on an image of a control: of its pixels, the one farthest from
// the most frequent, the background. Smoothed edges lie between the two.
QColor InkColourOf(const QImage& shown);

// Which of `colours` lies nearest to `colour`, by its index.
std::size_t NearestOf(const QColor& colour, const std::vector<QColor>& colours);

// Whether `shown` begins as `reference` does: the same pixels from the left edge up to the
// last column where `reference` has anything dark. A reference of a text's first character
// alone, which fits, tells whether `shown` shows that text from its first character.
bool BeginsAs(const QImage& shown, const QImage& reference);

// The text drawn in a part of an image: which of its pixels are dark, black on white, cut to
// the columns and rows that have any. Two texts drawn alike in the same font have the same.
QImage InkOf(const QImage& image, const QRect& part);

// What a combo box's list shows when dropped down: the rows seen whole, whether a scroll bar
// offers the rest, whether the current item is among the rows seen, whether the list hangs
// below the box, whether every item has the width it needs to show its text uncut, and how
// wide the list is.
struct DroppedList {
    int rowsShown = 0;
    bool scrollBar = false;
    bool currentShown = false;
    bool belowTheBox = false;
    bool itemsWhole = true;
    int width = 0;
};
DroppedList DropDown(QComboBox* combo);
