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
    TComboBox* ComboBox2; // port name

    void Button6Click(TObject* Sender);
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    void Button3Click(TObject* Sender);
    void Button4Click(TObject* Sender);
    void ComboBox2Change(TObject* Sender);
    void ComboBox2DropDown(TObject* Sender);
    void FormCreate(TObject* Sender);

    explicit TForm1(TComponent* Owner);
};

extern TForm1* Form1;

// Builds the window's controls with their places, texts and bindings.
void LoadForm1Description(TForm1& form);
