#include "platform/forms/forms.h"
#include "tests/gui_test_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace
{

using Log = std::vector<std::string>;

class TrackedLabel : public TLabel
{
  public:
    TrackedLabel(TComponent* owner, TWinControl* parent, Log& log)
        : TLabel(owner, parent, "Label1"), log(log)
    {
    }
    ~TrackedLabel() override { log.push_back(Name()); }

  private:
    Log& log;
};

TEST(Forms, DestroyingAFormDestroysItsControlsAndWindow)
{
    Log log;
    auto* form = new TForm(nullptr, "Form1");
    new TrackedLabel(form, form, log);
    new TEdit(form, form, "Edit1");
    ASSERT_NE(FindControl<QLineEdit>("Form1", "Edit1"), nullptr);

    delete form;

    EXPECT_EQ(log, Log{"Label1"});
    EXPECT_EQ(FindWindow("Form1"), nullptr);
}

TEST(Forms, AControlDestroyedFirstLeavesTheForm)
{
    TForm form(nullptr, "Form1");
    auto* edit = new TEdit(&form, &form, "Edit1");
    new TEdit(&form, &form, "Edit2");

    delete edit;

    EXPECT_EQ(FindControl<QLineEdit>("Form1", "Edit1"), nullptr);
    EXPECT_NE(FindControl<QLineEdit>("Form1", "Edit2"), nullptr);
}

Log constructionLog;

// A form whose construction fails after it has made its controls.
class FailingForm : public TForm
{
  public:
    explicit FailingForm(TComponent* owner) : TForm(owner, "FailingForm")
    {
        new TrackedLabel(this, this, constructionLog);
        new TButton(this, this, "Button1");
        throw Exception("No port");
    }
};

TEST(Forms, AFormWhoseConstructorThrowsLeavesNothingBehind)
{
    FailingForm* form = nullptr;

    EXPECT_THROW(Application->CreateForm(form), Exception);

    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(Application->MainForm(), nullptr);
    EXPECT_EQ(constructionLog, Log{"Label1"});
    EXPECT_EQ(FindWindow("FailingForm"), nullptr);
}

// What a form's OnCreate saw of the reference CreateForm stores and of the window.
struct CreationSeen {
    bool referenceStored = false;
    bool visible = true;
};

class CreatedForm;
CreatedForm* createdForm = nullptr;
CreationSeen creationSeen;

class CreatedForm : public TForm
{
  public:
    explicit CreatedForm(TComponent* owner) : TForm(owner, "Form1")
    {
        OnCreate = [this](TObject*) {
            creationSeen.referenceStored = createdForm == this;
            creationSeen.visible = Visible();
        };
    }
};

TEST(Forms, CreateFormStoresTheReferenceBeforeOnCreateAndShowsNothing)
{
    Application->CreateForm(createdForm);

    EXPECT_TRUE(creationSeen.referenceStored);
    EXPECT_FALSE(creationSeen.visible);
    EXPECT_EQ(Application->MainForm(), createdForm);

    CreatedForm* second = nullptr;
    Application->CreateForm(second);
    EXPECT_EQ(Application->MainForm(), createdForm);
    delete second;
    delete createdForm;
    EXPECT_EQ(Application->MainForm(), nullptr);
}

class FailingOnCreateForm : public TForm
{
  public:
    explicit FailingOnCreateForm(TComponent* owner) : TForm(owner, "Form1")
    {
        OnCreate = [](TObject*) { throw Exception("Settings are damaged"); };
    }
};

TEST(Forms, AnExceptionFromOnCreateIsShownAndTheFormStays)
{
    BoxAnswerer answerer;
    FailingOnCreateForm* form = nullptr;

    Application->CreateForm(form);

    ASSERT_EQ(answerer.boxes.size(), 1u);
    EXPECT_EQ(answerer.boxes[0].text, "Settings are damaged.");
    EXPECT_NE(form, nullptr);
    EXPECT_EQ(Application->MainForm(), form);
    delete form;
}

TEST(Texts, TitleIsTheFileNameUpToItsFirstFullStopInLowerCaseAfterTheFirstCharacter)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"lort-console", "lort-console"},
        {"HV.Console.exe", "Hv"},
        {"forms_TEST", "forms_test"},
        {"Lort", "Lort"},
        {"КОНСОЛЬ.exe", "Консоль"},
        {".hidden", ""},
        {"", ""},
    };
    for (const auto& [fileName, title] : cases)
        EXPECT_EQ(TitleFromFileName(fileName), title) << '"' << fileName << '"';
}

TEST(Texts, TitleComesFromTheRunningExecutable)
{
    EXPECT_EQ(Application->Title(), "forms_test");
}

TEST(Startup, CommandLineArgumentsDoNotReachQt)
{
    // This process was started with gtest's arguments; Qt sees the program alone.
    EXPECT_EQ(QCoreApplication::arguments(), QStringList{QCoreApplication::applicationFilePath()});
    EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
}

TEST(Startup, FormFontsAreTahomaSizedAsWindowsSizesThem)
{
    if (!std::filesystem::exists("/usr/share/wine/fonts/tahoma.ttf"))
        GTEST_SKIP() << "fonts-wine is not installed";
    TForm form(nullptr, "Form1");
    EXPECT_EQ(QFontInfo(FindWindow("Form1")->font()).family(), "Tahoma");
    // Height below zero is the em size in pixels; above zero, the whole character cell.
    const std::vector<std::pair<int, int>> heightsAndPixels = {{-11, 11}, {-16, 16}, {13, 11}};
    for (const auto& [height, pixels] : heightsAndPixels) {
        form.SetFormFont(TFont{"Tahoma", height});
        EXPECT_EQ(QFontInfo(FindWindow("Form1")->font()).pixelSize(), pixels) << height;
    }
}

// A line edit lays its text out in the application's font before it takes its own: that font
// is the forms', so that it loads none that the window never shows. Message boxes and menus
// are the system's windows and keep the system's font.
TEST(Startup, TheApplicationsFontIsTheFormsAndBoxesAndMenusKeepTheSystems)
{
    if (!std::filesystem::exists("/usr/share/wine/fonts/tahoma.ttf"))
        GTEST_SKIP() << "fonts-wine is not installed";
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), "Tahoma");
    EXPECT_EQ(QFontInfo(QApplication::font()).pixelSize(), 11);
    const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    ASSERT_NE(QFontInfo(system).family(), "Tahoma");
    QMessageBox box(QMessageBox::Critical, "Title", "Text", QMessageBox::Ok);
    QMenu menu;
    // A widget takes the font of its class when it is polished, as it is before it shows.
    box.ensurePolished();
    menu.ensurePolished();
    EXPECT_EQ(box.font().key(), system.key());
    EXPECT_EQ(menu.font().key(), system.key());
}

// What was thrown from an event handler and the text the exception display must show.
struct Thrown {
    const char* kind;
    std::function<void()> raise;
    QString shown;
};

TEST(Exceptions, AnExceptionFromAHandlerIsShownWithTheStopIcon)
{
    const std::vector<Thrown> cases = {
        {"Exception", [] { throw Exception("Port is busy"); }, "Port is busy."},
        {"EConvertError", [] { throw EConvertError("'x' is not a valid integer value"); },
         "'x' is not a valid integer value."},
        {"std::exception", [] { throw std::runtime_error("device lost"); }, "device lost."},
        {"int", [] { throw 42; }, ""},
    };
    for (const Thrown& thrown : cases) {
        SCOPED_TRACE(thrown.kind);
        BoxAnswerer answerer;

        Application->CallHandler([&](TObject*) { thrown.raise(); }, nullptr);

        ASSERT_EQ(answerer.boxes.size(), 1u);
        const ShownBox& box = answerer.boxes[0];
        EXPECT_EQ(box.text, thrown.shown);
        EXPECT_EQ(box.title, QString::fromStdString(Application->Title()));
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.buttons, QList{QMessageBox::Ok});
    }
}

TEST(Exceptions, AnExceptionEscapingAnEventIsShownAndTheLoopGoesOn)
{
    BoxAnswerer answerer;
    QEventLoop loop;
    QTimer next; // an event due after the failing one, which the loop must still dispatch
    next.setSingleShot(true);
    QObject::connect(&next, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer failing;
    failing.setSingleShot(true);
    QObject::connect(&failing, &QTimer::timeout, [&] {
        next.start(0);
        throw Exception("Timer failed");
    });
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&] { loop.exit(1); });
    guard.start(5000);

    failing.start(0);

    EXPECT_EQ(loop.exec(), 0);
    ASSERT_EQ(answerer.boxes.size(), 1u);
    EXPECT_EQ(answerer.boxes[0].text, "Timer failed.");
}

class TwoButtonForm : public TForm
{
  public:
    explicit TwoButtonForm(TComponent* owner) : TForm(owner, "MainForm")
    {
        SetClientSize(200, 60);
        Button1 = new TButton(this, this, "Button1");
        Button1->SetBounds(8, 8, 75, 25);
        Button2 = new TButton(this, this, "Button2");
        Button2->SetBounds(100, 8, 75, 25);
    }
    TButton* Button1;
    TButton* Button2;
};

void Click(const char* button)
{
    QTest::mouseClick(FindControl<QPushButton>("MainForm", button), Qt::LeftButton);
}

TEST(Exceptions, AfterAHandlerThrowsTheRunningProgramStillAnswersClicks)
{
    TwoButtonForm* form = nullptr;
    Application->CreateForm(form);
    bool secondClicked = false;
    form->Button1->OnClick = [](TObject*) { throw Exception("Port is busy"); };
    form->Button2->OnClick = [&](TObject*) {
        secondClicked = true;
        FindWindow("MainForm")->close();
    };
    BoxAnswerer answerer;
    // The second click comes from the loop, after the first click's exception was shown.
    QTimer::singleShot(0, [] {
        Click("Button1");
        QTimer::singleShot(0, [] { Click("Button2"); });
    });
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] { FindWindow("MainForm")->close(); });
    guard.start(5000);

    Application->Run();

    EXPECT_TRUE(secondClicked);
    ASSERT_EQ(answerer.boxes.size(), 1u);
    EXPECT_EQ(answerer.boxes[0].text, "Port is busy.");
    EXPECT_EQ(answerer.boxes[0].icon, QMessageBox::Critical);
    EXPECT_FALSE(form->Visible());
    // The main form stays for the application to destroy at exit, as in the console.
}

// Tests make forms and leave them to the end of the process, without Run; so does a program
// that fails before it runs.
TEST(Exit, AShownFormLeftWithoutRunEndsTheProcessCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TwoButtonForm* form = nullptr;
            Application->CreateForm(form);
            if (!ShowActive(FindWindow("MainForm")))
                std::exit(2);
            FindControl<QPushButton>("MainForm", "Button1")->setFocus();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

struct BoxCase {
    int flags;
    QMessageBox::Icon icon;
};

struct ButtonKeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool autoRepeat; // a key held down
    int clicks;
};

class ButtonKeys : public testing::TestWithParam<ButtonKeyCase>
{
};

TEST_P(ButtonKeys, PressTheFocusedButtonOncePerKeyPress)
{
    const ButtonKeyCase& c = GetParam();
    TForm form(nullptr, "Form1");
    auto* button = new TButton(&form, &form, "Button1");
    button->SetBounds(8, 8, 75, 25);
    int clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    ASSERT_TRUE(ShowActive(FindWindow("Form1")));
    auto* pressed = FindControl<QPushButton>("Form1", "Button1");
    pressed->setFocus();

    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString(), c.autoRepeat);
    QKeyEvent release(QEvent::KeyRelease, c.key, c.modifiers, QString(), c.autoRepeat);
    QApplication::sendEvent(pressed, &press);
    QApplication::sendEvent(pressed, &release);
    EXPECT_EQ(clicks, c.clicks);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ButtonKeys,
    testing::Values(ButtonKeyCase{"Space", Qt::Key_Space, Qt::NoModifier, false, 1},
                    ButtonKeyCase{"Return", Qt::Key_Return, Qt::NoModifier, false, 1},
                    ButtonKeyCase{"Enter", Qt::Key_Enter, Qt::KeypadModifier, false, 1},
                    ButtonKeyCase{"ReturnHeldDown", Qt::Key_Return, Qt::NoModifier, true, 0},
                    ButtonKeyCase{"Letter", Qt::Key_A, Qt::NoModifier, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageBox, ShowsTheTextAndCaptionWithOneOkButtonAndTheIconAsked)
{
    const std::vector<BoxCase> cases = {
        {MB_OK, QMessageBox::NoIcon},
        {MB_OK | MB_ICONSTOP, QMessageBox::Critical},
    };
    for (const BoxCase& wanted : cases) {
        SCOPED_TRACE(wanted.flags);
        BoxAnswerer answerer;

        EXPECT_EQ(Application->MessageBox("Set <b>1000 V</b>?", "Источник", wanted.flags), IDOK);

        ASSERT_EQ(answerer.boxes.size(), 1u);
        EXPECT_EQ(answerer.boxes[0].text, "Set <b>1000 V</b>?");
        // Angle brackets show as they are, not taken for markup.
        EXPECT_EQ(answerer.boxes[0].format, Qt::PlainText);
        EXPECT_EQ(answerer.boxes[0].title, "Источник");
        EXPECT_EQ(answerer.boxes[0].icon, wanted.icon);
        EXPECT_EQ(answerer.boxes[0].buttons, QList{QMessageBox::Ok});
    }
}

bool StaysOnTop(const QWidget& window)
{
    return window.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

TEST(MessageBox, AWindowThatStaysOnTopStepsBackWhileTheBoxIsUp)
{
    QWidget panel;
    panel.setWindowFlag(Qt::WindowStaysOnTopHint);
    panel.show();
    BoxAnswerer answerer;
    bool onTopUnderTheBox = true;
    answerer.onShown = [&] { onTopUnderTheBox = StaysOnTop(panel); };

    Application->MessageBox("Output is on", "Console", MB_OK);

    ASSERT_EQ(answerer.boxes.size(), 1u);
    EXPECT_FALSE(onTopUnderTheBox);
    EXPECT_TRUE(StaysOnTop(panel));
    EXPECT_TRUE(panel.isVisible());
}

TEST(MessageBox, NestedNormalizingRestoresAtTheOutermostCall)
{
    QWidget panel;
    panel.setWindowFlag(Qt::WindowStaysOnTopHint);

    Application->NormalizeTopMosts();
    Application->NormalizeTopMosts();
    Application->RestoreTopMosts();
    EXPECT_FALSE(StaysOnTop(panel));
    Application->RestoreTopMosts();
    EXPECT_TRUE(StaysOnTop(panel));
}

// A form with a combo box of ports that notes the text at every OnChange.
class ComboTest : public testing::Test
{
  protected:
    void Make(TComboBoxStyle style)
    {
        combo = new TComboBox(&form, &form, "ComboBox1", style);
        combo->SetBounds(8, 8, 120, 21);
        combo->SetItems({"COM1", "COM2", "com10", "LPT1"});
        combo->OnChange = [this](TObject* sender) {
            EXPECT_EQ(sender, combo);
            changes.push_back(combo->Text());
        };
        ASSERT_TRUE(ShowActive(FindWindow("Form1")));
        qCombo()->setFocus();
    }

    QComboBox* qCombo() { return FindControl<QComboBox>("Form1", "ComboBox1"); }

    // Types into the focused widget; '\b' is Backspace, '\r' is Enter.
    static void Type(const std::string& keys)
    {
        for (char key : keys) {
            QWidget* focused = QApplication::focusWidget();
            if (key == '\b')
                QTest::keyClick(focused, Qt::Key_Backspace);
            else if (key == '\r')
                QTest::keyClick(focused, Qt::Key_Return);
            else
                QTest::keyClick(focused, key);
        }
    }

    TForm form{nullptr, "Form1"};
    TComboBox* combo = nullptr;
    Log changes;
};

struct TypingCase {
    std::string keys;
    std::string text;
    QString selected; // the completed tail
    Log changes;
};

TEST_F(ComboTest, TypingCompletesToTheFirstItemItBeginsAndRaisesOnChangeOnEveryEdit)
{
    const std::vector<TypingCase> cases = {
        {"c", "COM1", "OM1", {"COM1"}},
        {"com2", "COM2", "", {"COM1", "COM1", "COM1", "COM2"}},
        {"com10", "com10", "", {"COM1", "COM1", "COM1", "COM1", "com10"}},
        {"lx", "Lx", "", {"LPT1", "Lx"}},
        {"x", "x", "", {"x"}},
        // Deleting completes nothing, though what is left begins an item.
        {"c\b", "C", "", {"COM1", "C"}},
        {"com1\b", "COM", "", {"COM1", "COM1", "COM1", "COM1", "COM"}},
        {"c\b\b", "", "", {"COM1", "C", ""}},
    };
    Make(csDropDown);
    for (const TypingCase& typing : cases) {
        SCOPED_TRACE(typing.keys);
        qCombo()->clearEditText();
        changes.clear();

        Type(typing.keys);

        EXPECT_EQ(combo->Text(), typing.text);
        EXPECT_EQ(qCombo()->lineEdit()->selectedText(), typing.selected);
        EXPECT_EQ(changes, typing.changes);
    }
}

TEST_F(ComboTest, EnterRaisesNothingAndAddsNoItem)
{
    Make(csDropDown);

    Type("x\r");
    EXPECT_EQ(changes, Log{"x"});
    EXPECT_EQ(combo->ItemCount(), 4);

    qCombo()->clearEditText();
    changes.clear();
    Type("com2\r");
    EXPECT_EQ(changes, (Log{"COM1", "COM1", "COM1", "COM2"}));
    EXPECT_EQ(combo->Text(), "COM2");
}

TEST_F(ComboTest, ChoosingFromTheListRaisesOnChange)
{
    Make(csDropDown);
    combo->SetItemIndex(0);
    qCombo()->showPopup();
    QAbstractItemView* list = qCombo()->view();

    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);

    EXPECT_EQ(changes, Log{"COM2"});
}

TEST_F(ComboTest, OneTypedKeyIsOneChangeThoughTheHandlerTakesTheFocus)
{
    Make(csDropDown);
    BoxAnswerer answerer;
    combo->OnChange = [this](TObject*) {
        changes.push_back(combo->Text());
        Application->MessageBox("     COM порт недоступен!", "Внимание!", MB_OK);
    };
    qCombo()->lineEdit()->setText("COM");

    Type("2"); // "COM2", an item, while none is current
    EXPECT_EQ(changes, Log{"COM2"});
    EXPECT_EQ(answerer.boxes.size(), 1u);
}

TEST_F(ComboTest, LeavingAfterTypingAnItemsNameIsNoChange)
{
    new TEdit(&form, &form, "Edit1");
    Make(csDropDown);
    const std::pair<const char*, std::function<void()>> leavings[] = {
        {"Tab", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }},
        {"DropDownAndEscape",
         [this] {
             qCombo()->showPopup();
             QTest::keyClick(qCombo()->view(), Qt::Key_Escape);
         }},
    };
    for (const auto& [name, leave] : leavings) {
        SCOPED_TRACE(name);
        combo->SetItemIndex(0);
        qCombo()->setFocus();
        qCombo()->lineEdit()->setText("COM");
        changes.clear();

        Type("2");
        leave();
        EXPECT_EQ(changes, Log{"COM2"});
    }
}

// Pastes through the edit's own menu, as the operator does with the mouse.
void PasteFromMenu(QLineEdit* edit)
{
    QContextMenuEvent opening(QContextMenuEvent::Mouse, QPoint(4, 4),
                              edit->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(edit, &opening);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    const auto paste = std::find_if(actions.begin(), actions.end(), [](const QAction* action) {
        return action->text().startsWith("&Paste");
    });
    ASSERT_NE(paste, actions.end());
    menu->close();
    (*paste)->trigger();
}

// Drops the text at the end of the edit's text, as dragged from another program.
void DropAtEnd(QLineEdit* edit, const QString& text)
{
    QMimeData dragged;
    dragged.setText(text);
    const QPoint end(edit->width() - 2, edit->height() / 2);
    // The drop goes where the drag entered.
    QDragEnterEvent entering(end, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &entering);
    QDropEvent drop(end, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &drop);
}

// A character composed by an input method, as a dead key and a letter make one.
void CommitComposed(QLineEdit* edit, const QString& text)
{
    QInputMethodEvent composed;
    composed.setCommitString(text);
    QApplication::sendEvent(edit, &composed);
}

struct EditCase {
    const char* name;
    QString before; // all of it selected, or none with the cursor at its end
    bool selected;
    std::function<void(QComboBox*)> edit;
    std::string after;
    bool typing;
};

// What made a change tells typing from a whole text, not how much of the text it changed: a
// key that types, deletes or cuts is typing, though it clears the text; a paste by key, by the
// menu or by a drop is a whole text, though it changes one character, leaves a suffix or a
// prefix of the text, or brings one character; and so is an item chosen from the list. A
// pasted text is not completed.
TEST_F(ComboTest, TypingTellsAKeyFromAWholeText)
{
    const auto key = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return [key, modifiers](QComboBox* combo) {
            QTest::keyClick(combo->lineEdit(), key, modifiers);
        };
    };
    const auto withClipboard = [](const QString& text, std::function<void(QComboBox*)> paste) {
        return [text, paste](QComboBox* combo) {
            QApplication::clipboard()->setText(text);
            paste(combo);
        };
    };
    const std::vector<EditCase> cases = {
        {"Key", "/dev/pts/", false, key(Qt::Key_1), "/dev/pts/1", true},
        {"Backspace", "/dev/pts/1", false, key(Qt::Key_Backspace), "/dev/pts/", true},
        {"Delete", "/dev/pts/1", false,
         [](QComboBox* combo) {
             combo->lineEdit()->home(false);
             QTest::keyClick(combo->lineEdit(), Qt::Key_Delete);
         },
         "dev/pts/1", true},
        {"BackspaceOverTheWhole", "/dev/pts/1", true, key(Qt::Key_Backspace), "", true},
        {"CutByKey", "/dev/pts/1", true, key(Qt::Key_X, Qt::ControlModifier), "", true},
        {"InputMethod", "/dev/pts/", false,
         [](QComboBox* combo) { CommitComposed(combo->lineEdit(), "é"); }, "/dev/pts/é", true},
        {"CtrlVOfOneCharacterChanged", "/dev/pts/1", true,
         withClipboard("/dev/pts/2", key(Qt::Key_V, Qt::ControlModifier)), "/dev/pts/2", false},
        {"ShiftInsertOfASuffix", "/dev/pts/1", true,
         withClipboard("pts/1", key(Qt::Key_Insert, Qt::ShiftModifier)), "pts/1", false},
        {"CtrlVOfAPrefix", "COM1", true, withClipboard("COM", key(Qt::Key_V, Qt::ControlModifier)),
         "COM", false},
        {"MenuPaste", "/dev/pts/1", true,
         withClipboard("/dev/pts/2", [](QComboBox* combo) { PasteFromMenu(combo->lineEdit()); }),
         "/dev/pts/2", false},
        {"DropOfOneCharacter", "/dev/pts/", false,
         [](QComboBox* combo) { DropAtEnd(combo->lineEdit(), "2"); }, "/dev/pts/2", false},
        {"ChosenFromTheList", "COM1", false,
         [](QComboBox* combo) {
             combo->setCurrentIndex(0);
             combo->showPopup();
             QTest::keyClick(combo->view(), Qt::Key_Down);
             QTest::keyClick(combo->view(), Qt::Key_Return);
         },
         "COM2", false},
    };
    Make(csDropDown);
    std::vector<bool> typing;
    combo->OnChange = [&](TObject*) { typing.push_back(combo->Typing()); };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        qCombo()->lineEdit()->setText(c.before);
        if (c.selected)
            qCombo()->lineEdit()->selectAll();
        typing.clear();

        c.edit(qCombo());
        QCoreApplication::processEvents(); // a whole text is told of once its event is over

        EXPECT_EQ(combo->Text(), c.after);
        EXPECT_EQ(typing, std::vector<bool>{c.typing});
        EXPECT_FALSE(combo->Typing());
    }
}

// A whole text is told of once the event that brought it is over: the edit's menu deletes
// itself once closed, and a handler that brings up a box or handles the events that wait would
// let that happen while the menu's Paste still runs, and the program fall over.
TEST_F(ComboTest, AWholeTextIsToldOfOnceWhatBroughtItIsOver)
{
    Make(csDropDown);
    bool inPaste = false;
    std::vector<bool> toldInPaste;
    combo->OnChange = [&](TObject*) {
        toldInPaste.push_back(inPaste);
        Application->DiscardInput();
    };
    QApplication::clipboard()->setText("/dev/pts/2");
    qCombo()->lineEdit()->setText("/dev/pts/1");
    qCombo()->lineEdit()->selectAll();
    {
        const QScopedValueRollback pasting(inPaste, true);
        PasteFromMenu(qCombo()->lineEdit());
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(combo->Text(), "/dev/pts/2");
    EXPECT_EQ(toldInPaste, std::vector<bool>{false});
}

// Editing is done on Return and when the keyboard goes to another control of the form, not
// when the combo box's own list drops down or a box comes up.
TEST_F(ComboTest, EditingIsDoneOnReturnAndWhenTheKeyboardLeavesForAnotherControl)
{
    new TEdit(&form, &form, "Edit1");
    Make(csDropDown);
    int done = 0;
    combo->OnEditingDone = [&](TObject* sender) {
        EXPECT_EQ(sender, combo);
        ++done;
    };

    Type("x\r");
    EXPECT_EQ(done, 1);

    qCombo()->showPopup();
    QTest::keyClick(qCombo()->view(), Qt::Key_Escape);
    {
        BoxAnswerer answerer;
        Application->MessageBox("     COM порт недоступен!", "Внимание!", MB_OK);
        ASSERT_EQ(answerer.boxes.size(), 1u);
    }
    EXPECT_EQ(done, 1);

    ASSERT_TRUE(ShowActive(FindWindow("Form1")));
    qCombo()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(FocusedControl(), "Edit1");
    EXPECT_EQ(done, 2);
}

// A form going with the keyboard in its combo box raises nothing: the handlers may be gone.
TEST(Forms, AFormGoingWithTheKeyboardInAComboBoxRaisesNothing)
{
    int raised = 0;
    {
        TForm form(nullptr, "Form1");
        new TEdit(&form, &form, "Edit1");
        auto* combo = new TComboBox(&form, &form, "ComboBox1", csDropDown);
        combo->OnEditingDone = [&](TObject*) { ++raised; };
        combo->OnChange = [&](TObject*) { ++raised; };
        ASSERT_TRUE(ShowActive(FindWindow("Form1")));
        FindControl<QComboBox>("Form1", "ComboBox1")->setFocus();
        ASSERT_EQ(FocusedControl(), "ComboBox1");
    }
    EXPECT_EQ(raised, 0);
}

TEST_F(ComboTest, OnDropDownComesBeforeTheListShowsHoweverItIsDropped)
{
    Make(csDropDown);
    int dropDowns = 0;
    combo->OnDropDown = [&](TObject* sender) {
        EXPECT_EQ(sender, combo);
        ++dropDowns;
        combo->SetItems({"COM1", "COM2", "ttyUSB" + std::to_string(dropDowns)});
    };
    const std::pair<const char*, std::function<void()>> drops[] = {
        {"AltDown", [this] { QTest::keyClick(qCombo(), Qt::Key_Down, Qt::AltModifier); }},
        {"F4", [this] { QTest::keyClick(qCombo(), Qt::Key_F4); }},
        {"Mouse",
         [this] {
             QTest::mouseClick(qCombo(), Qt::LeftButton, {}, {110, 10});
         }},
    };
    for (const auto& [name, drop] : drops) {
        SCOPED_TRACE(name);
        const int before = dropDowns;
        drop();
        EXPECT_EQ(dropDowns, before + 1);
        EXPECT_TRUE(qCombo()->view()->isVisible());
        EXPECT_EQ(qCombo()->view()->model()->rowCount(), 3);
        EXPECT_EQ(combo->Item(2), "ttyUSB" + std::to_string(dropDowns));
        qCombo()->hidePopup();
        qCombo()->setFocus();
    }
    EXPECT_TRUE(changes.empty());
}

TEST_F(ComboTest, SetTextShowsTheTextAndRaisesNothing)
{
    Make(csDropDown);
    for (const char* text : {"COM2", "ttyUSB0", ""}) {
        combo->SetText(text);
        EXPECT_EQ(combo->Text(), text);
    }
    EXPECT_TRUE(changes.empty());
}

TEST_F(ComboTest, ChoosingAnItemThroughTheLayerIsOneChange)
{
    Make(csDropDown);
    combo->ChooseItem(2);
    EXPECT_EQ(combo->Text(), "com10");
    EXPECT_EQ(changes, Log{"com10"});
}

TEST_F(ComboTest, ProgramChangesRaiseNothing)
{
    Make(csDropDown);
    Type("x");
    changes.clear();

    combo->SetItemIndex(1);
    EXPECT_EQ(combo->Text(), "COM2");
    combo->SetItems({"COM3", "COM4"});
    EXPECT_EQ(combo->Text(), "");
    EXPECT_EQ(combo->ItemCount(), 2);
    EXPECT_EQ(combo->Item(1), "COM4");

    EXPECT_TRUE(changes.empty());
}

TEST_F(ComboTest, ADropDownListTakesNoTypedTextButChoosesByArrowKeys)
{
    Make(csDropDownList);
    EXPECT_EQ(qCombo()->lineEdit(), nullptr);

    Type("x");
    EXPECT_EQ(combo->Text(), "");
    EXPECT_TRUE(changes.empty());

    QTest::keyClick(qCombo(), Qt::Key_Down);
    QTest::keyClick(qCombo(), Qt::Key_End);
    EXPECT_EQ(changes, (Log{"COM1", "LPT1"}));
}

struct DropDownCase {
    const char* name;
    TComboBoxStyle style;
    int items;
    int rowsShown;
    bool scrollBar;
};

class DropDownRows : public testing::TestWithParam<DropDownCase>
{
};

TEST_P(DropDownRows, AtMostEightBelowTheBoxWithAScrollBarForMore)
{
    const DropDownCase& c = GetParam();
    TForm form(nullptr, "Form1");
    auto* combo = new TComboBox(&form, &form, "ComboBox1", c.style);
    combo->SetBounds(0, 19, 57, 21);
    std::vector<std::string> items;
    for (int i = 1; i <= c.items; ++i)
        items.push_back(std::to_string(i));
    combo->SetItems(items);
    combo->SetItemIndex(c.items / 3);
    ASSERT_TRUE(ShowActive(FindWindow("Form1")));

    const DroppedList dropped = DropDown(FindControl<QComboBox>("Form1", "ComboBox1"));
    EXPECT_EQ(dropped.rowsShown, c.rowsShown);
    EXPECT_EQ(dropped.scrollBar, c.scrollBar);
    EXPECT_TRUE(dropped.currentShown);
    EXPECT_TRUE(dropped.belowTheBox);
}

INSTANTIATE_TEST_SUITE_P(Forms, DropDownRows,
                         testing::Values(DropDownCase{"ListOf247", csDropDownList, 247, 8, true},
                                         DropDownCase{"ListOf9", csDropDownList, 9, 8, true},
                                         DropDownCase{"ListOf4", csDropDownList, 4, 4, false},
                                         DropDownCase{"EditableOf9", csDropDown, 9, 8, true},
                                         DropDownCase{"EditableOf8", csDropDown, 8, 8, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Serial device names are long and differ at their ends: the list is as wide as its widest
// name, and the box keeps the width the form gives it.
TEST(Forms, DroppedListIsAsWideAsItsWidestItem)
{
    TForm form(nullptr, "Form1");
    auto* combo = new TComboBox(&form, &form, "ComboBox1", csDropDown);
    combo->SetBounds(0, 19, 57, 21);
    ASSERT_TRUE(ShowActive(FindWindow("Form1")));
    QComboBox* box = FindControl<QComboBox>("Form1", "ComboBox1");

    combo->SetItems({"COM1", "COM2"});
    const DroppedList narrow = DropDown(box);
    EXPECT_TRUE(narrow.itemsWhole);
    EXPECT_EQ(narrow.width, 57); // never narrower than the box

    combo->SetItems(
        {"COM1", "ttyUSB10", "ttyACM10", "serial/by-id/usb-FTDI_FT232R_A50285BI-port0"});
    const DroppedList wide = DropDown(box);
    EXPECT_TRUE(wide.itemsWhole);
    EXPECT_GT(wide.width,
              box->fontMetrics().horizontalAdvance("serial/by-id/usb-FTDI_FT232R_A50285BI-port0"));
    EXPECT_EQ(box->width(), 57);
}

// The address list's 42 pixels show each address whole, as the same font draws it in a box
// wide enough for anything: "120" is not cut to "12(". Run at 100 % and, by ctest, at 150 %.
TEST(AddressList, ShowsEveryAddressWhole)
{
    TForm form(nullptr, "Form1");
    form.SetFormFont(TFont{"Tahoma", -11});
    auto* addresses = new TComboBox(&form, &form, "ComboBox1", csDropDownList);
    addresses->SetBounds(0, 19, 42, 21);
    auto* wide = new TComboBox(&form, &form, "Wide", csDropDownList);
    wide->SetBounds(0, 60, 200, 21);
    std::vector<std::string> items;
    for (int n = 1; n <= 247; ++n)
        items.push_back(std::to_string(n));
    for (TComboBox* combo : {addresses, wide})
        combo->SetItems(items);
    new TButton(&form, &form, "Button1"); // holds the keyboard: no list is drawn chosen
    ASSERT_TRUE(ShowActive(FindWindow("Form1")));
    FindControl<QWidget>("Form1", "Button1")->setFocus();
    auto* box = FindControl<QComboBox>("Form1", "ComboBox1");
    auto* reference = FindControl<QComboBox>("Form1", "Wide");
    QStyleOptionComboBox option;
    option.initFrom(box);
    const int arrowLeft =
        box->style()
            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box)
            .left();

    for (const char* address : {"1", "80", "120", "247"}) {
        SCOPED_TRACE(address);
        for (TComboBox* combo : {addresses, wide})
            combo->SetItemIndex(std::stoi(address) - 1);
        const QImage shown = box->grab().toImage();
        const QImage whole = reference->grab().toImage();
        const qreal ratio = shown.devicePixelRatio();
        const QImage ink =
            InkOf(shown, QRect(0, 0, static_cast<int>(arrowLeft * ratio), shown.height()));
        EXPECT_FALSE(ink.isNull());
        EXPECT_EQ(ink, InkOf(whole, QRect(0, 0, static_cast<int>(100 * ratio), whole.height())));
    }
}

struct PortNameCase {
    const char* name;
    const char* port;
    const char* shown; // in Tahoma, 11 pixels, in the box's 57
};

class PortNameShown : public testing::TestWithParam<PortNameCase>
{
};

// A port list as narrow as the console's shows a long name by its start and its end while the
// keyboard is elsewhere, drawn as the edit draws that shorter text, and its hint holds the whole
// name; the text itself stays whole, and with the keyboard in the list the edit shows it as it
// is, to edit. A name that fits reads as it is.
TEST_P(PortNameShown, ByItsStartAndItsEndWithTheWholeNameInTheHint)
{
    if (!std::filesystem::exists("/usr/share/wine/fonts/tahoma.ttf"))
        GTEST_SKIP() << "fonts-wine is not installed";
    const PortNameCase& c = GetParam();
    TForm form(nullptr, "Form1");
    form.SetFormFont(TFont{"Tahoma", -11});
    auto* ports = new TComboBox(&form, &form, "ComboBox2", csDropDown);
    ports->SetBounds(102, 19, 57, 21);
    ports->SetItems({"COM1", "COM2"});
    new TButton(&form, &form, "Button1");
    ASSERT_TRUE(ShowActive(FindWindow("Form1")));
    auto* button = FindControl<QWidget>("Form1", "Button1");
    button->setFocus();
    QApplication::setCursorFlashTime(0); // a caret that does not blink draws the same each time
    QLineEdit* edit = FindControl<QComboBox>("Form1", "ComboBox2")->lineEdit();
    ports->SetText(c.shown);
    const QImage expected = edit->grab().toImage();
    edit->setFocus();
    const QImage expectedEditing = edit->grab().toImage();
    button->setFocus();

    ports->SetText(c.port);
    ports->SetHint(c.port);
    const QImage shown = edit->grab().toImage();
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(ports->Text(), c.port);
    EXPECT_EQ(ports->Hint(), c.port);
    QHelpEvent rest(QEvent::ToolTip, edit->rect().center(),
                    edit->mapToGlobal(edit->rect().center()));
    QApplication::sendEvent(edit, &rest);
    ASSERT_TRUE(QToolTip::isVisible());
    QTextDocument tip;
    tip.setHtml(QToolTip::text());
    EXPECT_EQ(tip.toPlainText().toStdString(), c.port);
    QToolTip::hideText();

    edit->setFocus();
    EXPECT_EQ(edit->text().toStdString(), c.port);
    EXPECT_EQ(edit->grab().toImage() == expectedEditing, std::string_view(c.port) == c.shown);
    button->setFocus();
    EXPECT_EQ(edit->grab().toImage(), shown);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PortNameShown,
    testing::Values(PortNameCase{"DevicePath", "/dev/serial/by-id/usb-FTDI_FT232R_A50285BI-port0",
                                 "/…rt0"},
                    PortNameCase{"NetworkName", "rfc2217://127.0.0.1:47011", "r…011"},
                    PortNameCase{"PseudoTerminal", "/dev/pts/2", "/…s/2"},
                    PortNameCase{"MarkupInTheName", "/tmp/<b>hv</b>/port", "/…ort"},
                    PortNameCase{"Fits", "COM1", "COM1"}),
    [](const auto& info) { return std::string(info.param.name); });

struct EditTextCase {
    const char* name;
    bool focused;
    const char* before;
    bool caretAtEnd; // where the operator left the caret in the text before
    const char* text;
};

class EditText : public testing::TestWithParam<EditTextCase>
{
};

// A read-out as the console has it: a box too narrow for its longest texts.
TEST_P(EditText, ShowsItsFirstCharacterAtTheLeftAndCutsOnlyTheTail)
{
    const EditTextCase& c = GetParam();
    TForm form(nullptr, "Form1");
    auto* edit = new TEdit(&form, &form, "Edit1");
    edit->SetBounds(0, 0, 159, 47);
    edit->SetFont(TFont{"Tahoma", -32});
    ASSERT_TRUE(ShowActive(FindWindow("Form1")));
    auto* box = FindControl<QLineEdit>("Form1", "Edit1");
    QApplication::setCursorFlashTime(0); // a caret that does not blink draws the same each time
    if (c.focused)
        box->setFocus();

    edit->SetText(std::string(1, c.text[0]));
    const QImage firstCharacter = InsideOfFrame(box);
    edit->SetText(c.before);
    if (c.caretAtEnd)
        box->end(false);
    InsideOfFrame(box); // drawn once with the caret there

    edit->SetText(c.text);
    EXPECT_EQ(edit->Text(), c.text);
    EXPECT_TRUE(BeginsAs(InsideOfFrame(box), firstCharacter));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, EditText,
    testing::Values(
        EditTextCase{"Unfocused", false, "0.000 кВ", false, "1250.000 кВ"},
        EditTextCase{"UnfocusedCaretLeftAtTheEnd", false, "6553.500 кВ", true, "123.400 кВ"},
        EditTextCase{"Focused", true, "0.000 кВ", false, "1250.000 кВ"},
        EditTextCase{"FocusedCaretLeftAtTheEnd", true, "6553.500 кВ", true, "655.350 мА"},
        EditTextCase{"SameTextAgain", true, "1250.000 кВ", true, "1250.000 кВ"}),
    [](const auto& info) { return std::string(info.param.name); });

// An edit or a memo that the operator cannot change looks as one that takes typing does.
TEST(Forms, ReadOnlyEditsAndMemosLookAsEditableOnes)
{
    TForm form(nullptr, "Form1");
    const auto edit = [&](const char* name, int left, bool readOnly) {
        auto* made = new TEdit(&form, &form, name);
        made->SetBounds(left, 0, 159, 47);
        made->SetFont(TFont{"Tahoma", -32});
        made->SetText("12.340 кВ");
        made->SetReadOnly(readOnly);
        EXPECT_EQ(made->ReadOnly(), readOnly);
        return made;
    };
    const auto memo = [&](const char* name, int left, bool readOnly) {
        auto* made = new TMemo(&form, &form, name);
        made->SetBounds(left, 60, 76, 224);
        for (const char* line : {"0x50", "0x6B", "0x0", "0x52"})
            made->Lines->Add(line);
        made->SetReadOnly(readOnly);
        EXPECT_EQ(made->ReadOnly(), readOnly);
        return made;
    };
    edit("Edit1", 0, false);
    edit("Edit2", 170, true);
    memo("Memo1", 0, false);
    memo("Memo2", 170, true);
    new TButton(&form, &form, "Button1"); // holds the keyboard, so that no caret is drawn
    ASSERT_TRUE(ShowActive(FindWindow("Form1")));
    FindControl<QWidget>("Form1", "Button1")->setFocus();
    for (const auto& [editable, readOnly] : {std::pair{"Edit1", "Edit2"}, {"Memo1", "Memo2"}})
        EXPECT_EQ(InsideOfFrame(FindControl<QWidget>("Form1", editable)),
                  InsideOfFrame(FindControl<QWidget>("Form1", readOnly)))
            << readOnly;
}

// Disabled text's grey as the system draws it, red, and back, for each kind of control that
// has text of its own: on the window's face for a label, in the box for an edit and a memo.
TEST(Forms, TextTakesTheColourAsked)
{
    TForm form(nullptr, "Form1");
    auto* label = new TLabel(&form, &form, "Label1");
    label->SetCaption("авария");
    auto* edit = new TEdit(&form, &form, "Edit1");
    edit->SetBounds(0, 20, 159, 47);
    auto* memo = new TMemo(&form, &form, "Memo1");
    memo->SetBounds(170, 0, 76, 224);
    ASSERT_TRUE(ShowActive(FindWindow("Form1")));
    const std::tuple<TControl*, const char*, QPalette::ColorRole> controls[] = {
        {label, "Label1", QPalette::WindowText},
        {edit, "Edit1", QPalette::Text},
        {memo, "Memo1", QPalette::Text}};
    for (const auto& [control, name, role] : controls) {
        QWidget* shown = FindControl<QWidget>("Form1", name);
        const QPalette system = QApplication::palette(shown);
        const std::pair<TColor, QColor> colours[] = {
            {clGrayText, system.color(QPalette::Disabled, role)},
            {clRed, QColor(255, 0, 0)},
            {clWindowText, system.color(QPalette::Active, role)}};
        EXPECT_EQ(control->FontColor(), clWindowText) << name;
        for (const auto& [colour, drawn] : colours) {
            control->SetFontColor(colour);
            EXPECT_EQ(control->FontColor(), colour) << name;
            EXPECT_EQ(shown->palette().color(QPalette::Active, role), drawn) << name;
            EXPECT_EQ(shown->palette().color(QPalette::Inactive, role), drawn) << name;
        }
    }
}

TEST(Memo, AddAppendsOneLineAndClearEmpties)
{
    TForm form(nullptr, "Form1");
    auto* memo = new TMemo(&form, &form, "Memo1");
    memo->Lines->Add("old");

    memo->Clear();
    EXPECT_EQ(memo->Lines->Count(), 0);
    for (const char* line : {"Port COM1 open", "U = 1000 V", "", "Напряжение"})
        memo->Lines->Add(line);

    ASSERT_EQ(memo->Lines->Count(), 4);
    EXPECT_EQ(memo->Lines->Strings(0), "Port COM1 open");
    EXPECT_EQ(memo->Lines->Strings(2), "");
    EXPECT_EQ(memo->Lines->Strings(3), "Напряжение");
    EXPECT_THROW(memo->Lines->Strings(4), Exception);
}

TEST(Memo, ABlankFirstLineAndTypedTextAreLines)
{
    TForm form(nullptr, "Form1");
    auto* memo = new TMemo(&form, &form, "Memo1");
    memo->Lines->Add("");
    EXPECT_EQ(memo->Lines->Count(), 1);

    FindControl<QPlainTextEdit>("Form1", "Memo1")->setPlainText("typed");
    memo->Lines->Add("added");

    ASSERT_EQ(memo->Lines->Count(), 2);
    EXPECT_EQ(memo->Lines->Strings(0), "typed");
    EXPECT_EQ(memo->Lines->Strings(1), "added");
}

TEST(Layout, ALabelKeepsItsPlaceAndTakesTheSizeOfItsCaption)
{
    TForm form(nullptr, "Form1");
    auto* label = new TLabel(&form, &form, "Label1");
    label->SetBounds(8, 12, 200, 50);
    label->SetCaption("U, V");
    const int shortWidth = label->Width();

    label->SetCaption("Output voltage, V");

    EXPECT_EQ(label->Left(), 8);
    EXPECT_EQ(label->Top(), 12);
    EXPECT_GT(shortWidth, 0);
    EXPECT_GT(label->Width(), shortWidth);
    EXPECT_LT(label->Width(), 200);
    if (std::filesystem::exists("/usr/share/wine/fonts/tahoma.ttf")) {
        EXPECT_EQ(label->Height(), 13);
    }
}

TEST(Layout, AnAutoSizedFormEndsAtItsControlsFarthestEdges)
{
    TForm form(nullptr, "Form1");
    form.SetClientSize(400, 300);
    auto* label = new TLabel(&form, &form, "Label1");
    label->SetBounds(8, 8, 0, 0);
    label->SetCaption("U");
    auto* edit = new TEdit(&form, &form, "Edit1");
    edit->SetBounds(8, 30, 100, 21);

    form.SetAutoSize(true);
    EXPECT_EQ(form.ClientWidth(), 108);
    EXPECT_EQ(form.ClientHeight(), 51);

    label->SetCaption("Output voltage set on the source, V");
    EXPECT_EQ(form.ClientWidth(), label->Left() + label->Width());
    EXPECT_GT(form.ClientWidth(), 108);

    const int narrowWidth = form.ClientWidth();
    form.SetFormFont(TFont{"Tahoma", -16});
    EXPECT_GT(form.ClientWidth(), narrowWidth);
    EXPECT_EQ(form.ClientWidth(), label->Left() + label->Width());
}

TEST(Layout, TabVisitsTheControlsInTabOrder)
{
    TForm form(nullptr, "Form1");
    form.SetClientSize(300, 200);
    // Made in another order than the tab order, with a label among them.
    auto* button = new TButton(&form, &form, "Button1");
    button->SetBounds(8, 150, 75, 25);
    button->SetTabOrder(3);
    auto* label = new TLabel(&form, &form, "Label1");
    label->SetCaption("Port");
    auto* edit = new TEdit(&form, &form, "Edit1");
    edit->SetBounds(8, 120, 100, 21);
    edit->SetTabOrder(2);
    auto* memo = new TMemo(&form, &form, "Memo1");
    memo->SetBounds(8, 40, 200, 70);
    memo->SetTabOrder(1);
    auto* combo = new TComboBox(&form, &form, "ComboBox1", csDropDown);
    combo->SetBounds(8, 8, 100, 21);
    combo->SetTabOrder(0);
    ASSERT_TRUE(ShowActive(FindWindow("Form1")));
    FindControl<QComboBox>("Form1", "ComboBox1")->setFocus();

    QStringList visited;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(FocusedControl());
    }

    EXPECT_EQ(visited, (QStringList{"Memo1", "Edit1", "Button1", "ComboBox1"}));
}

} // namespace
