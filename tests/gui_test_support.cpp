/*
 * Drives and measures real Qt widgets for GUI tests: it answers modal boxes, finds and activates
 * windows, and reads what is drawn by grabbing pixels. A timer does the answering, so a test can
 * call code that blocks in a modal box and look at the recorded boxes afterwards. The image
 * helpers work on grabbed images alone and judge text by dark pixels or by distance from the
 * background colour, not by font data.
 */
#include "tests/gui_test_support.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <algorithm>
#include <map>

// The timer fires inside the modal box's own event loop, so a box that blocks its caller is still
// answered, about 10 ms after it appears.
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
    // A modal window of another kind is closed without being recorded, so that the blocked caller
    // returns.
    if (!box) {
        modal->close();
        return;
    }
    ShownBox shown{box->text(), box->textFormat(),          box->windowTitle(), box->icon(),
                   {},          box->frameGeometry().size()};
    for (QAbstractButton* button : box->buttons())
        shown.buttons.append(box->standardButton(button));
    // Recorded before the callback and the click, so onShown finds this box last in the list and
    // still on screen.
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

QImage InsideOfFrame(QWidget* box)
{
    box->repaint();
    const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
    return box->grab(box->rect().adjusted(frame, frame, -frame, -frame)).toImage();
}

namespace
{

int Distance(QRgb a, QRgb b)
{
    const int red = qRed(a) - qRed(b);
    const int green = qGreen(a) - qGreen(b);
    const int blue = qBlue(a) - qBlue(b);
    return red * red + green * green + blue * blue;
}

} // namespace

// The commonest pixel is taken for the background and the one farthest from it for the ink, so
// smoothed edges lose: on white, black is at 195075 and grey 128 at 48387. An image of one colour
// gives that colour.
QColor InkColourOf(const QImage& shown)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            ++counts[shown.pixel(x, y)];
    if (counts.empty())
        return {};
    const QRgb background =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    QRgb ink = background;
    for (const auto& [pixel, count] : counts)
        if (Distance(pixel, background) > Distance(ink, background))
            ink = pixel;
    return QColor(ink);
}

// A tie goes to the earlier colour. An empty list also gives 0, so the caller must pass at least
// one.
std::size_t NearestOf(const QColor& colour, const std::vector<QColor>& colours)
{
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < colours.size(); ++i)
        if (Distance(colour.rgb(), colours[i].rgb()) <
            Distance(colour.rgb(), colours[nearest].rgb()))
            nearest = i;
    return nearest;
}

namespace
{

bool IsDark(QRgb pixel)
{
    return qGray(pixel) < 128;
}

int LastDarkColumn(const QImage& image)
{
    for (int x = image.width() - 1; x >= 0; --x)
        for (int y = 0; y < image.height(); ++y)
            if (IsDark(image.pixel(x, y)))
                return x;
    return -1;
}

} // namespace

// Compares every pixel up to the reference's last dark column, and ignores what follows. A
// reference with no dark pixel matches nothing, since it would otherwise match any image.
bool BeginsAs(const QImage& shown, const QImage& reference)
{
    const int last = LastDarkColumn(reference);
    if (last < 0 || shown.size() != reference.size())
        return false;
    for (int x = 0; x <= last; ++x)
        for (int y = 0; y < reference.height(); ++y)
            if (shown.pixel(x, y) != reference.pixel(x, y))
                return false;
    return true;
}

// Cropped to the dark pixels' bounds, so equal shapes compare equal wherever they were drawn: dark
// pixels at (5,3) and (9,8) give a 5 by 6 image starting at (0,0). No dark pixel gives a null
// image.
QImage InkOf(const QImage& image, const QRect& part)
{
    QRect inked;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            if (IsDark(image.pixel(x, y)))
                inked |= QRect(x, y, 1, 1);
    QImage ink(inked.size(), QImage::Format_Mono);
    ink.fill(Qt::color0);
    ink.setColor(0, qRgb(255, 255, 255));
    ink.setColor(1, qRgb(0, 0, 0));
    for (int y = 0; y < inked.height(); ++y)
        for (int x = 0; x < inked.width(); ++x)
            if (IsDark(image.pixel(inked.left() + x, inked.top() + y)))
                ink.setPixel(x, y, 1);
    return ink;
}

DroppedList DropDown(QComboBox* combo)
{
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    (void)QTest::qWaitForWindowExposed(list->window());
    DroppedList dropped;
    const int height = list->viewport()->height();
    for (int row = 0; row < combo->count(); ++row) {
        const QRect at = list->visualRect(combo->model()->index(row, 0));
        // Only a row wholly in view counts: in a viewport 100 high, a row 20 high at 80 ends at 99
        // and is shown, at 81 it is not.
        const bool shown = at.height() > 0 && at.top() >= 0 && at.bottom() < height;
        dropped.rowsShown += shown;
        dropped.currentShown |= shown && row == combo->currentIndex();
        const int needed = list->sizeHintForIndex(combo->model()->index(row, 0)).width();
        // The row's right edge is clipped to the viewport: a row from 0 to 149 in a viewport 120
        // wide has 120 to show, too few for a hint of 130.
        dropped.itemsWhole &=
            std::min(at.right(), list->viewport()->width() - 1) - at.left() + 1 >= needed;
    }
    dropped.width = list->window()->width();
    dropped.scrollBar = list->verticalScrollBar()->isVisible();
    const int bottomEdge = combo->mapToGlobal(QPoint(0, combo->height() - 1)).y();
    dropped.belowTheBox = list->window()->geometry().top() >= bottomEdge;
    combo->hidePopup();
    return dropped;
}
