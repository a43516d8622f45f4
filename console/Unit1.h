// The console's one window: the address and port lists, the link status, the voltage and
// current read-outs, the five command buttons and the request and reply logs.
#pragma once

#include "platform/forms/forms.h"

class TForm1 : public TForm
{
  public:
    TComboBox* ComboBox1; // bus address, "1" to "247"
    TLabel* Label6;
    TLabel* Label4; // link status
    TEdit* Edit1;   // voltage read-out
    TEdit* Edit2;   // current read-out
    TButton* Button3;
    TButton* Button1;
    TButton* Button2;
    TButton* Button4;
    TButton* Button6;
    TMemo* Memo1; // request log
    TMemo* Memo2; // reply log
    TLabel* Label7;
    TLabel* Label8;
    TComboBox* ComboBox2;  // port name
    TTimer* PortNameTimer; // the pause after which a typed port name is finished

    void Button6Click(TObject* Sender);
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    void Button3Click(TObject* Sender);
    void Button4Click(TObject* Sender);
    void ComboBox2Change(TObject* Sender);
    void ComboBox2EditingDone(TObject* Sender);
    void ComboBox2DropDown(TObject* Sender);
    void PortNameTimerTimer(TObject* Sender);
    void FormCreate(TObject* Sender);

    // Opens the port the list names if its name was typed and not yet opened, so that an
    // exchange goes to the port the list shows.
    void FinishTypedPortName();
    // Opens the port the list names again where an exchange found it lost: the press after
    // the one that told the operator connects once more.
    void ReopenLostPort();

    explicit TForm1(TComponent* Owner);

  private:
    void OpenListedPort();
};

extern TForm1* Form1;

// The port the window opens when it is created, where the command line names one; empty for
// the list's first.
extern std::string PortNameAtStart;

// Builds the window's controls with their places, texts and bindings.
void LoadForm1Description(TForm1& form);
