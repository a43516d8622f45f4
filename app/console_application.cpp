#include "app/console_application.h"

#include "console/Unit1.h"
#include "console/port_warning_box.h"
#include "serial/port_warning.h"

int RunConsoleApplication()
{
    try {
        Application->Initialize();
        Application->MainFormOnTaskBar = true;
        ShowPortWarning = ShowPortWarningBox;
        Application->CreateForm(Form1);
        Application->Run();
    } catch (const Exception& exception) {
        Application->ShowException(exception);
    } catch (...) {
        // Only the framework's exceptions carry a message the operator can read.
        Application->ShowException(Exception(""));
    }
    // The port is left for the system to release with the process.
    return 0;
}
