// The console's one window: the address and port lists, the link status, the voltage and
// current read-outs, the five command buttons and the request and reply logs.
#pragma once

#include "platform/forms/forms.h"

class TForm1 : public TForm
{
  public:
    // The controls keep the names the form description gives them; what each one is:
    TComboBox* ComboBox1; // the bus address, "1" to "247", chosen only
    TLabel* Label6;       // "Адрес:", over the address list
    TLabel* Label4;   // the link status: "Не в сети" at start, then the last press's word
    TEdit* Edit1;     // the voltage read-out, "0.000 кВ"
    TEdit* Edit2;     // the current read-out, "0.000 мА"
    TButton* Button3; // "ВВЕРХ", up
    TButton* Button1; // "Пуск", start
    TButton* Button2; // "Стоп", stop
    TButton* Button4; // "ВНИЗ", down
    TButton* Button6; // "Проверка связи", the link check
    TMemo* Memo1;     // the request log, under "Запрос:"
    TMemo* Memo2;     // the reply log, under "Ответ:"
    TLabel* Label7;   // "Запрос:"
    TLabel* Label8;   // "Ответ:"
    TComboBox* ComboBox2;  // the port name, chosen or typed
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
