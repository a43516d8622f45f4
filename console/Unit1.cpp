#include "console/Unit1.h"

#include "console/console_actions.h"
#include "serial/port.h"
#include "serial/port_list.h"

TForm1* Form1;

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

void TForm1::ComboBox2Change(TObject*)
{
    OpenPort(ComboBox2->Text());
}

void TForm1::ComboBox2DropDown(TObject*)
{
    // An adapter plugged in since the list was last filled is offered too. Nothing is
    // opened: the text stays as it is.
    const std::string text = ComboBox2->Text();
    ComboBox2->SetItems(OfferedPorts());
    ComboBox2->SetText(text);
}

void TForm1::FormCreate(TObject*)
{
    OpenPort(ComboBox2->Text());
}
