// The forms layer: the few classes of the Windows window framework that the console uses,
// under their framework names, built on Qt 6 Widgets in qt/ and on plain Win32 controls in
// win32/; what is the same everywhere is in the files beside this header. No Qt type appears
// here, nor anything of Windows: the console compiles against this same header on every
// system.
//
// Controls are owned by their form and destroyed with it; forms are owned by Application.
// Every event handler is called through one place, which shows an escaping exception with
// Application->ShowException and lets the message loop go on.
#pragma once

#include "sysutils/sysutils.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TObject
{
  public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TApplication;
class TWinControl;
struct Widget;
struct WidgetOf;
struct TimerClock;

// A component owns the components created with it as owner and destroys them, last
// created first, when it is destroyed; one destroyed earlier leaves its owner's list.
class TComponent : public TObject
{
  public:
    explicit TComponent(TComponent* Owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

  protected:
    // Destroys the owned components now, for an owner whose own parts must outlive them.
    void DestroyComponents();

  private:
    TComponent* owner;
    std::vector<TComponent*> owned;
};

// A font as the form description gives it; a negative Height is a size in pixels.
struct TFont {
    std::string Name = "Tahoma";
    int Height = -11;
};

// The colours a control's text may take: the system's for text in windows and the grey of
// disabled text, and red, for what must catch the eye.
enum TColor {
    clWindowText,
    clGrayText,
    clRed,
};

class TControl : public TComponent
{
  public:
    ~TControl() override;

    std::string Name() const;
    void SetBounds(int Left, int Top, int Width, int Height);
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetTabOrder(int TabOrder);
    void SetFont(const TFont& Font); // the control's own font, ParentFont false
    // The colour a label, an edit or a memo draws its text in, clWindowText unless set.
    void SetFontColor(TColor Color);
    TColor FontColor() const;
    // The text the control's tool tip shows while the mouse rests on it; none while empty.
    void SetHint(std::string_view Hint);
    std::string Hint() const;

  protected:
    // Takes ownership of the widget, which the parent's widget then holds.
    TControl(TComponent* Owner, TWinControl* Parent, std::string_view Name, Widget* widget);
    Widget* widget;
    friend class TForm;
    friend class TApplication;
    friend struct WidgetOf; // the platform's way from a control to its widget
};

class TWinControl : public TControl
{
  protected:
    using TControl::TControl;
};

class TLabel : public TControl
{
  public:
    TLabel(TComponent* Owner, TWinControl* Parent, std::string_view Name);
    std::string Caption() const;
    void SetCaption(std::string_view Caption); // the label sizes itself to its caption
};

// What an edit and a memo share. A read-only one takes no typing, pasting, cutting or
// deleting from the operator, only text from the program; its text can still be selected and
// copied, it keeps its place in the tab order, and it looks as an editable one does.
class TCustomEdit : public TWinControl
{
  public:
    void SetReadOnly(bool ReadOnly);
    bool ReadOnly() const;

  protected:
    using TWinControl::TWinControl;
};

class TEdit : public TCustomEdit
{
  public:
    TEdit(TComponent* Owner, TWinControl* Parent, std::string_view Name);
    std::string Text() const;
    void SetText(std::string_view Text);
};

class TButton : public TWinControl
{
  public:
    TButton(TComponent* Owner, TWinControl* Parent, std::string_view Name);
    std::string Caption() const;
    void SetCaption(std::string_view Caption);
    // Presses the button as the operator does: OnClick runs, and an exception that escapes
    // it is shown, not passed on.
    void Click();
    TNotifyEvent OnClick;
};

// A memo's lines: Add appends one line at the end.
class TStrings
{
  public:
    virtual ~TStrings() = default;
    virtual void Add(std::string_view Line) = 0;
    virtual int Count() const = 0;
    virtual std::string Strings(int Index) const = 0;
};

class TMemo : public TCustomEdit
{
  public:
    TMemo(TComponent* Owner, TWinControl* Parent, std::string_view Name);
    ~TMemo() override;
    void Clear();
    TStrings* Lines;
};

enum TComboBoxStyle {
    csDropDown,     // the text can be typed, with completion to the first matching item
    csDropDownList, // only an item can be chosen
};

class TComboBox : public TWinControl
{
  public:
    TComboBox(TComponent* Owner, TWinControl* Parent, std::string_view Name, TComboBoxStyle Style);
    void SetItems(const std::vector<std::string>& Items);
    int ItemCount() const;
    std::string Item(int Index) const;
    void SetItemIndex(int ItemIndex);
    std::string Text() const;
    // Shows the text, choosing the item that bears it, if one does; raises nothing.
    void SetText(std::string_view Text);
    // Chooses an item as the operator does from the list: the text becomes the item's and
    // OnChange runs.
    void ChooseItem(int ItemIndex);
    // Raised when the operator chooses an item or edits the text, not when the program
    // changes it; the text has its new value by then.
    TNotifyEvent OnChange;
    // While OnChange runs: whether the change is a step of typing, made by a key in the edit (a
    // character typed, an input method's too, Backspace, Delete, or a key that cuts or undoes),
    // rather than a whole text at once: an item chosen from the list, a text pasted, by key too,
    // or dropped in, or an edit chosen from the edit's menu, whatever text it leaves. What made
    // the change tells, not how much of the text it changed.
    bool Typing() const;
    // Raised, where the text can be typed, when Return is pressed in the edit and when the
    // keyboard goes from the combo box to another control of its form; not for its own list
    // dropping down, a box coming up, or another window taking the keyboard.
    TNotifyEvent OnEditingDone;
    // Raised when the list is about to drop down, so that its items can be brought up to date.
    TNotifyEvent OnDropDown;

  private:
    bool typing = false;
};

// Raises OnTimer every Interval milliseconds while it is enabled, from the message loop; an
// escaping exception is shown. It is made disabled, with an Interval of 1000. Enabling it,
// again or anew, starts the interval afresh.
class TTimer : public TComponent
{
  public:
    explicit TTimer(TComponent* Owner);
    ~TTimer() override;
    void SetInterval(unsigned Interval);
    unsigned Interval() const;
    void SetEnabled(bool Enabled);
    bool Enabled() const;
    TNotifyEvent OnTimer;

  private:
    TimerClock* clock;
};

class TForm : public TWinControl
{
  public:
    explicit TForm(TComponent* Owner, std::string_view Name);
    ~TForm() override;

    void SetCaption(std::string_view Caption);
    std::string Caption() const;
    void SetClientSize(int ClientWidth, int ClientHeight);
    int ClientWidth() const;
    int ClientHeight() const;
    void SetAutoSize(bool AutoSize); // the client area follows the extent of the controls
    void SetFormFont(const TFont& Font);
    void Show();
    bool Visible() const;

    TNotifyEvent OnCreate;

    // Raises OnCreate once the derived form is complete; an escaping exception is shown.
    void AfterConstruction();
};

// Message box styles and results, with the system's values (win32/message_box_values.cpp
// checks them). <windows.h> makes macros of these names: where both are needed, this header
// comes first.
constexpr int MB_OK = 0x00000000;
constexpr int MB_ICONSTOP = 0x00000010;
constexpr int IDOK = 1;

class TApplication : public TComponent
{
  public:
    TApplication();
    ~TApplication() override;

    // Brings up the window framework: the display connection, fonts, the event loop.
    void Initialize();
    // Lets the window framework take its own options from the command line, bringing it up
    // to read them where it must (Qt takes -style, -session, -platform, -reverse and its
    // others, and needs the display for it), and returns the rest. Win32 takes none. Without
    // this, the framework sees the program's name alone.
    std::vector<std::string> TakeFrameworkOptions(const std::vector<std::string>& arguments);
    bool MainFormOnTaskBar = false;

    // Creates a form owned by the application and stores it in `reference` before its
    // OnCreate runs. The first form created is the main form.
    template <class Form> void CreateForm(Form*& reference)
    {
        auto* form = new Form(this);
        reference = form;
        AdoptForm(form);
        form->AfterConstruction();
    }
    TForm* MainForm() const;

    // Shows the main form and dispatches events until it is closed.
    void Run();
    // Handles the events that are waiting, then returns.
    void ProcessMessages();
    // Throws away the operator's clicks and keys that wait to be handled, and handles the
    // other events that wait: input made while the program could take none, which the
    // operator saw do nothing, does not run once it can.
    void DiscardInput();

    void ShowException(const Exception& E);
    // Shows the exception in flight: its message for an Exception or a standard exception,
    // an empty text for anything else.
    void HandleException();

    int MessageBox(std::string_view Text, std::string_view Caption, int Flags);
    void NormalizeTopMosts();
    void RestoreTopMosts();

    // The executable's file name up to its first full stop, lower case after the first letter.
    std::string Title() const;

    // Calls an event handler; an exception that escapes it is shown, not passed on.
    void CallHandler(const TNotifyEvent& Handler, TObject* Sender);

  private:
    friend class TForm;
    void AdoptForm(TForm* form);
    void ForgetForm(TForm* form);
    TForm* mainForm = nullptr;
    struct State;
    std::unique_ptr<State> state;
};

extern TApplication* Application;

// The text of the exception display: the message, with a full stop appended when it is not
// empty and its last character's code is above that of the full stop.
std::string ExceptionDisplayText(std::string_view Message);
// The title for an executable of that file name: the name up to its first full stop, lower
// case after the first character.
std::string TitleFromFileName(std::string_view FileName);
