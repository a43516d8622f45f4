#include "tests/console_fixture.h"

#include "platform/serial/port_name_linux.h"
#include "platform/serial/refused_terminals_linux.h"
#include "platform/serial/serial_ports_linux.h"
#include "tests/gui_test_support.h"

#include <QPushButton>
#include <filesystem>
#include <stdlib.h>

namespace fs = std::filesystem;

std::vector<std::string> Lines(const TMemo* memo)
{
    std::vector<std::string> lines;
    for (int i = 0; i < memo->Lines->Count(); ++i)
        lines.push_back(memo->Lines->Strings(i));
    return lines;
}

void ConsoleWindow::SetUp()
{
    SetComPortPrefix(folder / "ttyS");
    // No serial device of the machine's own is offered.
    fs::create_directory(folder / "tty-class");
    SetTtyClassFolder(folder / "tty-class");
}

void ConsoleWindow::TearDown()
{
    // A test may have pointed this at a file in its own folder, and SetUp does not reset it.
    SetKernelConsolesFile("/proc/consoles");
}

void ConsoleWindow::PlaceAsCom(int n, const PseudoTerminal& device)
{
    // COM numbers start at 1 and ttyS at 0, so COM1 becomes ttyS0.
    fs::create_symlink(device.PortName(), folder / ("ttyS" + std::to_string(n - 1)));
}

void ConsoleWindow::AddPresentPort(const std::string& name)
{
    fs::create_directories(folder / ("devices/" + name));
    fs::create_directories(folder / ("tty-class/" + name));
    // The relative target resolves from the link's own folder: two levels above tty-class/ttyUSB10
    // is the temporary folder.
    fs::create_directory_symlink("../../devices/" + name,
                                 folder / ("tty-class/" + name + "/device"));
}

void ConsoleWindow::CreateConsole()
{
    Application->CreateForm(Form1);
}

void ConsoleWindow::Press(const char* button)
{
    for (TButton* control :
         {Form1->Button1, Form1->Button2, Form1->Button3, Form1->Button4, Form1->Button6})
        if (control->Name() == button) {
            control->Click();
            return;
        }
    // FAIL returns from Press alone; the calling test runs on.
    FAIL() << "no button " << button;
}
