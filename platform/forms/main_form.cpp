// The application's main form: the first form created, until it is destroyed. The same on
// every platform.
#include "platform/forms/forms.h"

TForm* TApplication::MainForm() const
{
    return mainForm;
}

void TApplication::AdoptForm(TForm* form)
{
    if (!mainForm)
        mainForm = form;
}

void TApplication::ForgetForm(TForm* form)
{
    if (mainForm == form)
        mainForm = nullptr;
}
