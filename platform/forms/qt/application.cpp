// TApplication on Qt: Qt's start and end, the message loop, message boxes and the stay-on-top
// windows.
#include "platform/forms/layer.h"
#include "platform/forms/qt/widgets.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QMessageBox>
#include <cstdlib>
#include <filesystem>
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
// resources: the images it carries under :/icon. A program without them has none.
QIcon ExecutableIcon()
{
    QIcon icon;
    for (const QFileInfo& image : QDir(":/icon").entryInfoList(QDir::Files))
        icon.addFile(image.filePath());
    return icon;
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

// The QApplication and the arguments it was given. Only the end of Run takes the QApplication
// down; otherwise it lasts to the end of the process. It is no member of the Application
// instance: that is made before Qt's globals, so it is destroyed after them, too late for
// the QApplication, whose destructor uses them.
struct QtSide {
    std::string program;
    int argc = 1;
    char* argv[2] = {};
    QApplication* application = nullptr;
};
QtSide* qt = nullptr;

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

void TApplication::Initialize()
{
    if (qt)
        return;
    // Qt sees the program name alone, so no command-line argument can change it.
    qt = new QtSide{.program = ExecutablePath().string()};
    qt->argv[0] = qt->program.data();
    qt->application = new ConsoleApplication(qt->argc, qt->argv);
    QApplication::setQuitOnLastWindowClosed(false); // only the main form ends the program
    if (QFontDatabase::addApplicationFont(tahomaFile) < 0)
        QFont::insertSubstitutions("Tahoma", {"DejaVu Sans", "Liberation Sans"});
    QApplication::setWindowIcon(ExecutableIcon());
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents();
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
    return TitleFromFileName(ExecutablePath().filename().string());
}
