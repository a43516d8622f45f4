// How the application shows the exceptions that escape event handlers: the same everywhere.
#include "platform/forms/forms.h"

#include <exception>

void TApplication::ShowException(const Exception& E)
{
    MessageBox(ExceptionDisplayText(E.Message), Title(), MB_OK | MB_ICONSTOP);
}

void TApplication::HandleException()
{
    // A bare throw with no exception in flight would end the program through std::terminate.
    if (!std::current_exception())
        return;
    try {
        // Rethrown only so that the catches below can sort it by type.
        throw;
    } catch (const Exception& e) {
        ShowException(e);
    } catch (const std::exception& e) {
        ShowException(Exception(e.what()));
    } catch (...) {
        ShowException(Exception(""));
    }
}

void TApplication::CallHandler(const TNotifyEvent& Handler, TObject* Sender)
{
    // An empty std::function would throw when called, and an unset event would show an error.
    if (!Handler)
        return;
    try {
        Handler(Sender);
    } catch (...) {
        HandleException();
    }
}
