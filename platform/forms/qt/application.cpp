// TApplication on Qt: Qt's start and end, the message loop, message boxes and the stay-on-top
// windows.
#include "platform/forms/layer.h"
#include "platform/forms/qt/widgets.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFontDatabase>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QResource>
#include <QStringList>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{

constexpr char tahomaFile[] = "/usr/share/wine/fonts/tahoma.ttf";
constexpr int iconMask = 0xF0; // the MB_ICON* bits of message box flags

void SetStaysOnTop(QWidget* window, bool on)
{
    const bool visible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible) // changing a window's flags hides it
        window->show();
}

// The executable's own icon, every size of it, as Windows takes an executable's icon from its
// resources: the images it carries under :/icon, each as raw premultiplied ARGB32 pixels named
// by its size ("16x16.argb32"), which need no image decoder. A program without them has none.
QIcon ExecutableIcon()
{
    QIcon icon;
    for (const QString& name : QDir(":/icon").entryList(QDir::Files)) {
        const QStringList size = name.section('.', 0, 0).split('x');
        const int width = size.value(0).toInt();
        const int height = size.value(1).toInt();
        const QByteArray pixels = QResource(":/icon/" + name).uncompressedData();
        if (width <= 0 || height <= 0 || pixels.size() != qsizetype{width} * height * 4)
            continue;
        const QImage image(reinterpret_cast<const uchar*>(pixels.constData()), width, height,
                           QImage::Format_ARGB32_Premultiplied);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// Makes the forms' default font the application's. Qt's line edit lays its text out in the
// application's font once, before it takes its own, so any other application font would be
// loaded for nothing at the first edit. QGuiApplication's setFont leaves the fonts that the
// system gives to classes of widgets as they are; message boxes and menus, windows of the
// system's own, keep the font they had. Setting a style gives the classes the system's fonts
// again, so this comes after it.
void UseFormsFont()
{
    const QFont messageBoxFont = QApplication::font("QMessageBox");
    const QFont menuFont = QApplication::font("QMenu");
    QGuiApplication::setFont(forms_qt::MakeFont(TFont{}));
    QApplication::setFont(messageBoxFont, "QMessageBox");
    QApplication::setFont(menuFont, "QMenu");
}

// Qt lets no exception cross its event loop; one that escapes an event is shown here.
class ConsoleApplication : public QApplication
{
  public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            Application->HandleException();
            return false;
        }
    }
};

// How long DiscardInput may take to deliver the events that wait, at most.
constexpr int PendingEventsMs = 100;

// Keeps the operator's input, of mouse, keyboard, wheel, touch and tablet, from every object.
class InputSwallower : public QObject
{
  public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
        }
    }
};

// The QApplication and the arguments it was given, which it keeps and edits in place. Only the
// end of Run takes the QApplication down; otherwise it lasts to the end of the process. It is
// no member of the Application instance: that is made before Qt's globals, so it is destroyed
// after them, too late for the QApplication, whose destructor uses them.
struct QtSide {
    std::vector<std::string> words;
    std::vector<char*> argv;
    int argc = 0;
    QApplication* application = nullptr;
    bool initialized = false;
};
QtSide* qt = nullptr;

// Makes the QApplication with the program's file and the arguments given, once.
void MakeQApplication(const std::vector<std::string>& arguments)
{
    if (qt)
        return;
    qt = new QtSide;
    qt->words.push_back(forms_qt::ExecutablePath());
    qt->words.insert(qt->words.end(), arguments.begin(), arguments.end());
    for (std::string& word : qt->words)
        qt->argv.push_back(word.data());
    qt->argv.push_back(nullptr);
    qt->argc = static_cast<int>(qt->words.size());
    qt->application = new ConsoleApplication(qt->argc, qt->argv.data());
}

} // namespace

bool forms_qt::widgetsOutliveControls = false;

using namespace forms_qt;

namespace forms
{

// The application instance was made before Qt's globals, so it is destroyed after them and
// Qt must not be touched now.
void ToolkitGone()
{
    widgetsOutliveControls = true;
}

std::function<void()> MakeTopMostsOrdinary()
{
    std::vector<QPointer<QWidget>> topMosts;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->windowFlags() & Qt::WindowStaysOnTopHint) {
            SetStaysOnTop(window, false);
            topMosts.emplace_back(window);
        }
    }
    return [topMosts] {
        for (const QPointer<QWidget>& window : topMosts)
            if (window)
                SetStaysOnTop(window, true);
    };
}

} // namespace forms

std::vector<std::string>
TApplication::TakeFrameworkOptions(const std::vector<std::string>& arguments)
{
    MakeQApplication(arguments);
    // Qt has moved what it did not take to the front, after the program's file.
    return std::vector<std::string>(qt->argv.begin() + 1, qt->argv.begin() + qt->argc);
}

void TApplication::Initialize()
{
    if (qt && qt->initialized)
        return;
    MakeQApplication({});
    qt->initialized = true;
    QApplication::setQuitOnLastWindowClosed(false); // only the main form ends the program
    if (QFontDatabase::addApplicationFont(tahomaFile) < 0)
        QFont::insertSubstitutions("Tahoma", {"DejaVu Sans", "Liberation Sans"});
    QApplication::setStyle(MakeApplicationStyle());
    UseFormsFont();
    QApplication::setWindowIcon(ExecutableIcon());
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents();
}

void TApplication::DiscardInput()
{
    // Every event that waits is delivered now, the operator's input to a filter that keeps it
    // from its window. Qt reads the display's events on a thread of its own, so all that came
    // while the program was busy is there to be delivered.
    InputSwallower swallower;
    QCoreApplication::instance()->installEventFilter(&swallower);
    QCoreApplication::processEvents(QEventLoop::AllEvents, PendingEventsMs);
    QCoreApplication::instance()->removeEventFilter(&swallower);
}

void TApplication::Run()
{
    if (!mainForm)
        return;
    mainForm->Show();
    QApplication::exec();
    // The program ends now. Exit runs its handlers in the reverse order of registering, and
    // Qt's globals are destroyed by such handlers too, in the reverse order of their making;
    // registered after all of them, this one takes the forms and Qt down while they are there.
    [[maybe_unused]] static const int once = std::atexit([] {
        Application->DestroyComponents();
        delete qt->application;
        qt->application = nullptr;
    });
}

int TApplication::MessageBox(std::string_view Text, std::string_view Caption, int Flags)
{
    const auto icon =
        (Flags & iconMask) == MB_ICONSTOP ? QMessageBox::Critical : QMessageBox::NoIcon;
    QMessageBox box(icon, ToQ(Caption), ToQ(Text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText); // a message with <...> in it is not markup
    NormalizeTopMosts();
    box.exec();
    RestoreTopMosts();
    return IDOK;
}

std::string TApplication::Title() const
{
    const std::string path = ExecutablePath();
    return TitleFromFileName(std::string_view(path).substr(path.find_last_of('/') + 1));
}
