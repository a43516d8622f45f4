#include "console/Unit1.h"

#include "console/console_actions.h"
#include "console/port_warning_box.h"
#include "serial/port.h"
#include "serial/port_list.h"

TForm1* Form1;
std::string PortNameAtStart;

TForm1::TForm1(TComponent* Owner) : TForm(Owner, "Form1")
{
    LoadForm1Description(*this);
}

void TForm1::Button6Click(TObject*)
{
    RunConsoleAction(*this, CommandCheck);
}

void TForm1::Button1Click(TObject*)
{
    RunConsoleAction(*this, CommandStart);
}

void TForm1::Button2Click(TObject*)
{
    RunConsoleAction(*this, CommandStop);
}

void TForm1::Button3Click(TObject*)
{
    RunConsoleAction(*this, CommandUp);
}

void TForm1::Button4Click(TObject*)
{
    RunConsoleAction(*this, CommandDown);
}

// A name typed key by key is opened once the operator has finished it: on Return, when the
// keyboard leaves the list, or once the text has rested for the timer's pause. Opened at every
// key, its beginnings would be tried as ports, each with a box that takes the keys typed next,
// and "COM1" would be opened on the way to "COM12". A name chosen or pasted whole is finished.
void TForm1::ComboBox2Change(TObject*)
{
    PortNameTimer->SetEnabled(false);
    if (ComboBox2->Typing())
        PortNameTimer->SetEnabled(true);
    else
        OpenListedPort();
}

void TForm1::ComboBox2EditingDone(TObject*)
{
    FinishTypedPortName();
}

void TForm1::ComboBox2DropDown(TObject*)
{
    // An adapter plugged in since the list was last filled is offered too. Nothing is
    // opened: the text stays as it is.
    const std::string text = ComboBox2->Text();
    ComboBox2->SetItems(OfferedPorts());
    ComboBox2->SetText(text);
}

void TForm1::PortNameTimerTimer(TObject*)
{
    OpenListedPort();
}

void TForm1::FormCreate(TObject*)
{
    if (!PortNameAtStart.empty())
        ComboBox2->SetText(PortNameAtStart);
    OpenListedPort();
}

void TForm1::FinishTypedPortName()
{
    // The timer runs only while a typed name waits to be opened.
    if (PortNameTimer->Enabled())
        OpenListedPort();
}

void TForm1::ReopenLostPort()
{
    if (PortLost())
        OpenListedPort();
}

void TForm1::OpenListedPort()
{
    PortNameTimer->SetEnabled(false);
    // The list shows only the start and the end of a long name: its hint holds the whole name of
    // the port the presses go to, or of the one that would not open.
    ComboBox2->SetHint(ComboBox2->Text());
    if (const std::optional<OpenFailure> failure = OpenPort(ComboBox2->Text()))
        ShowPortWarningBox(*failure);
    // A connection to a server may hold the window for up to its bound: what the operator
    // clicked or typed meanwhile did nothing, and is not to run now.
    Application->DiscardInput();
    ShowPortChanged(*this);
}
