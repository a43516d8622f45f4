// Renders the console window to PNG files as the operator sees it: at start, and after the
// source was started, raised three steps and checked. A virtual source on a pseudo-terminal
// plays the source, and "COM1" is pointed at it.
//   window-snapshot FOLDER
#include "console/Unit1.h"
#include "platform/serial/port_name_linux.h"
#include "tools/virtual_source/virtual_source.h"

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <string>

namespace
{

QWidget* ConsoleWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == "Form1")
            return window;
    return nullptr;
}

bool Save(QWidget* window, const std::filesystem::path& file)
{
    QApplication::processEvents();
    const bool saved = window->grab().save(QString::fromStdString(file.string()));
    std::printf("%s %s\n", saved ? "wrote" : "could not write", file.c_str());
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: window-snapshot FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    VirtualSource source(VirtualSourceSettings{});
    source.Start();

    const std::filesystem::path ports = std::filesystem::temp_directory_path() / "snapshot-ports";
    std::filesystem::create_directories(ports);
    std::filesystem::remove(ports / "ttyS0");
    std::filesystem::create_symlink(source.PortName(), ports / "ttyS0");
    SetComPortPrefix((ports / "ttyS").string());

    Application->Initialize();
    Application->CreateForm(Form1);
    Form1->Show();
    QWidget* window = ConsoleWindow();
    bool saved = Save(window, folder / "console-at-start.png");

    Form1->Button1->Click();
    for (int step = 0; step < 3; ++step)
        Form1->Button3->Click();
    Form1->Button6->Click();
    saved = Save(window, folder / "console-after-link-check.png") && saved;

    source.Stop();
    std::filesystem::remove_all(ports);
    return saved ? 0 : 1;
}
