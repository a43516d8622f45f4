// The console window driven as an operator drives it, headless, against sources on
// pseudo-terminals. "COMn" names are pointed at a private folder, so no test depends on
// what the machine's own serial ports are.
#include "app/console_application.h"
#include "console/Unit1.h"
#include "protocol/commands.h"
#include "protocol/frames.h"
#include "serial/port_state.h"
#include "tests/console_fixture.h"
#include "tests/decimal_comma_locale.h"
#include "tests/device_opens.h"
#include "tests/form_description.h"
#include "tests/gui_test_support.h"
#include "tests/private_network.h"
#include "tests/pseudo_terminal.h"
#include "tests/scripted_server.h"
#include "tests/serial_server.h"
#include "tests/source_replies.h"
#include "tests/terminal_user.h"
#include "tools/virtual_source/virtual_source.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A brisk pace of typing.
constexpr int TypingPaceMs = 120;

// Gives the port list `name`, as typing its last character and Return do.
void FinishTyping(QComboBox* ports, const std::string& name)
{
    ports->lineEdit()->setText(QString::fromStdString(name.substr(0, name.size() - 1)));
    QTest::keyClick(ports->lineEdit(), name.back());
    QTest::keyClick(ports->lineEdit(), Qt::Key_Return);
}

// A console whose COM1 is a source on a pseudo-terminal.
class ConsoleWithSource : public ConsoleWindow
{
  protected:
    void SetUp() override
    {
        ConsoleWindow::SetUp();
        PlaceAsCom(1, source);
        CreateConsole();
        ASSERT_TRUE(answerer.boxes.empty());
    }

    // Shows the window and gives the port list the keyboard.
    QComboBox* FocusedPortList()
    {
        EXPECT_TRUE(ShowActive(FindWindow("Form1")));
        auto* ports = FindControl<QComboBox>("Form1", "ComboBox2");
        ports->setFocus();
        return ports;
    }

    PseudoTerminal source;
    BoxAnswerer answerer;
};

TEST_F(ConsoleWithSource, WindowAtStart)
{
    EXPECT_EQ(Form1->Caption(), "ЛОРТ-DEMO");
    EXPECT_EQ(Form1->ComboBox1->Text(), "80");
    EXPECT_EQ(Form1->ComboBox2->Text(), "COM1");
    EXPECT_EQ(Form1->Label6->Caption(), "Адрес:");
    EXPECT_EQ(Form1->Label4->Caption(), "Не в сети");
    EXPECT_EQ(Form1->Label7->Caption(), "Запрос:");
    EXPECT_EQ(Form1->Label8->Caption(), "Ответ:");
    EXPECT_EQ(Form1->Edit1->Text(), "0.000 кВ");
    EXPECT_EQ(Form1->Edit2->Text(), "0.000 мА");
    EXPECT_EQ(Form1->Memo1->Lines->Count(), 0);
    EXPECT_EQ(Form1->Memo2->Lines->Count(), 0);
    const std::pair<const TButton*, const char*> buttons[] = {{Form1->Button6, "Проверка связи"},
                                                              {Form1->Button1, "Пуск"},
                                                              {Form1->Button2, "Стоп"},
                                                              {Form1->Button3, "ВВЕРХ"},
                                                              {Form1->Button4, "ВНИЗ"}};
    for (const auto& [button, caption] : buttons)
        EXPECT_EQ(button->Caption(), caption);
    EXPECT_EQ(Form1->ClientWidth(), FormClientWidth);
    EXPECT_EQ(Form1->ClientHeight(), FormClientHeight);
}

TEST_F(ConsoleWithSource, ListsOfferTheirItemsAndTheAddressListTakesNoTyping)
{
    ASSERT_EQ(Form1->ComboBox1->ItemCount(), 247);
    for (int i = 0; i < 247; ++i)
        ASSERT_EQ(Form1->ComboBox1->Item(i), std::to_string(i + 1));
    ASSERT_EQ(Form1->ComboBox2->ItemCount(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(Form1->ComboBox2->Item(i), "COM" + std::to_string(i + 1));

    auto* addresses = FindControl<QComboBox>("Form1", "ComboBox1");
    ASSERT_NE(addresses, nullptr);
    EXPECT_FALSE(addresses->isEditable());
    ASSERT_TRUE(ShowActive(FindWindow("Form1")));
    addresses->setFocus();
    // Typed text never stands in the list: keys that begin no item leave the choice as it was,
    // and a key on its own chooses the next item that begins with it, as Windows' lists do.
    QTest::keyClicks(addresses, "x9z");
    EXPECT_EQ(Form1->ComboBox1->Text(), "80");
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    QTest::keyClick(addresses, '2');
    EXPECT_EQ(Form1->ComboBox1->Text(), "200");
}

// Adapters of two kinds with numbers past 9: each name shows whole when the list drops down.
TEST_F(ConsoleWithSource, ListsDropDownWithEightRowsOfWholeNames)
{
    AddPresentPort("ttyUSB10");
    AddPresentPort("ttyACM10");
    ASSERT_TRUE(ShowActive(FindWindow("Form1")));
    for (const char* name : {"ComboBox1", "ComboBox2"}) {
        const DroppedList dropped = DropDown(FindControl<QComboBox>("Form1", name));
        EXPECT_EQ(dropped.rowsShown, 8) << name;
        EXPECT_TRUE(dropped.scrollBar) << name;
        EXPECT_TRUE(dropped.currentShown) << name;
        EXPECT_TRUE(dropped.itemsWhole) << name;
    }
    EXPECT_EQ(Form1->ComboBox2->ItemCount(), 11);
    EXPECT_EQ(Form1->ComboBox1->Text(), "80");
    EXPECT_EQ(Form1->ComboBox2->Text(), "COM1");
}

TEST_F(ConsoleWithSource, ControlsStandWhereTheFormPutsThem)
{
    for (const FormPlace& place : FormPlaces) {
        auto* widget = FindControl<QWidget>("Form1", place.name);
        ASSERT_NE(widget, nullptr) << place.name;
        const QRect at = widget->geometry();
        EXPECT_EQ(at.topLeft(), QPoint(place.left, place.top)) << place.name;
        EXPECT_EQ(at.height(), place.height) << place.name;
        // A label takes the width of its caption, and the free Tahoma-metric face draws a
        // few letters a pixel narrower than the original.
        const int slack = std::string_view(place.name).starts_with("Label") ? 2 : 0;
        EXPECT_NEAR(at.width(), place.width, slack) << place.name;
    }
}

TEST_F(ConsoleWithSource, TabVisitsControlsInTabOrder)
{
    QWidget* window = FindWindow("Form1");
    ASSERT_TRUE(ShowActive(window));
    FindControl<QWidget>("Form1", "ComboBox1")->setFocus();
    const QStringList order = {"ComboBox1", "Edit1",   "Edit2", "Button3", "Button1",  "Button2",
                               "Button4",   "Button6", "Memo1", "Memo2",   "ComboBox2"};
    for (const QString& expected : order) {
        EXPECT_EQ(FocusedControl(), expected);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(FocusedControl(), "ComboBox1");
}

struct ActionCase {
    const char* name;
    const char* button;
    Bytes reply;
    std::vector<std::string> request;
    std::vector<std::string> replyLog;
    const char* status;
    const char* voltage; // read-outs afterwards
    const char* current;
};

class Actions : public ConsoleWithSource, public testing::WithParamInterface<ActionCase>
{
};

TEST_P(Actions, ShowTrafficStatusAndReadouts)
{
    const ActionCase& c = GetParam();
    const std::jthread answering = source.AnswerNextRequest(c.reply);
    Press(c.button);
    EXPECT_EQ(Lines(Form1->Memo1), c.request);
    EXPECT_EQ(Lines(Form1->Memo2), c.replyLog);
    EXPECT_EQ(Form1->Label4->Caption(), c.status);
    EXPECT_EQ(Form1->Edit1->Text(), c.voltage);
    EXPECT_EQ(Form1->Edit2->Text(), c.current);
}

const std::vector<std::string> CheckRequest{"0x50", "0x6B", "0x0", "0x52"};
const std::vector<std::string> StartRequest{"0x50", "0x64", "0x0", "0xCB"};
const std::vector<std::string> StopRequest{"0x50", "0x65", "0x0", "0x3F"};
const std::vector<std::string> UpRequest{"0x50", "0x68", "0x0", "0x7F"};
const std::vector<std::string> DownRequest{"0x50", "0x69", "0x0", "0x8B"};
const std::vector<std::string> EightZeros(8, "0x0");

INSTANTIATE_TEST_SUITE_P(
    Console, Actions,
    testing::Values(ActionCase{"CheckPassed",
                               "Button6",
                               CheckReplyWithReadings,
                               CheckRequest,
                               {"0x50", "0x6B", "0x0", "0xD2", "0x4", "0x2E", "0x16", "0x8C"},
                               "в сети",
                               "12.340 кВ",
                               "5.678 мА"},
                    ActionCase{"CheckHighRanges",
                               "Button6",
                               {0x50, 0x6B, 0x88, 0xD2, 0x04, 0x2E, 0x16, 0x01},
                               CheckRequest,
                               {"0x50", "0x6B", "0x88", "0xD2", "0x4", "0x2E", "0x16", "0x1"},
                               "в сети",
                               "123.400 кВ",
                               "56.780 мА"},
                    ActionCase{"CheckSilent",
                               "Button6",
                               {},
                               CheckRequest,
                               EightZeros,
                               "нет связи",
                               "0.000 кВ",
                               "0.000 мА"},
                    ActionCase{"StartAlarm",
                               "Button1",
                               {0x50, 0x64, 0x80, 0xB1},
                               StartRequest,
                               {"0x50", "0x64", "0x80", "0xB1"},
                               "авария",
                               "0.000 кВ",
                               "0.000 мА"},
                    ActionCase{"StartNoAlarm",
                               "Button1",
                               {0x50, 0x64, 0x7F, 0x1D},
                               StartRequest,
                               {"0x50", "0x64", "0x7F", "0x1D"},
                               "в сети",
                               "0.000 кВ",
                               "0.000 мА"},
                    ActionCase{"StartAlarmDamaged",
                               "Button1",
                               {0x50, 0x64, 0x80, 0x00},
                               StartRequest,
                               {"0x50", "0x64", "0x80", "0x0"},
                               "нет связи",
                               "0.000 кВ",
                               "0.000 мА"},
                    ActionCase{"StopAnyStatus",
                               "Button2",
                               {0x50, 0x65, 0xFF, 0x93},
                               StopRequest,
                               {"0x50", "0x65", "0xFF", "0x93"},
                               "в сети",
                               "0.000 кВ",
                               "0.000 мА"},
                    ActionCase{"UpTop",
                               "Button3",
                               {0x50, 0x68, 0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0x1A},
                               UpRequest,
                               {"0x50", "0x68", "0x88", "0xFF", "0xFF", "0xFF", "0xFF", "0x1A"},
                               "в сети",
                               "6553.500 кВ",
                               "655.350 мА"},
                    ActionCase{"DownLowRangeTop",
                               "Button4",
                               {0x50, 0x69, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xC0},
                               DownRequest,
                               {"0x50", "0x69", "0x0", "0xFF", "0xFF", "0xFF", "0xFF", "0xC0"},
                               "в сети",
                               "655.350 кВ",
                               "65.535 мА"},
                    ActionCase{"DownSilent",
                               "Button4",
                               {},
                               DownRequest,
                               EightZeros,
                               "нет связи",
                               "0.000 кВ",
                               "0.000 мА"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleWithSource, ReadoutsStayUntilAnotherPassedReadingAndLogsNeverGrow)
{
    std::jthread first = source.AnswerNextRequest(CheckReplyWithReadings);
    Press("Button6");
    first.join();
    ASSERT_EQ(Form1->Edit1->Text(), "12.340 кВ");

    // Text the operator typed into a log is overwritten by the next exchange.
    FindControl<QPlainTextEdit>("Form1", "Memo1")->setPlainText("typed\nby\nhand\nhere\nmore");
    const std::pair<const char*, Bytes> later[] = {
        {"Button1", {0x50, 0x64, 0x80, 0xB1}},                         // alarm
        {"Button2", {0x50, 0x65, 0x00, 0x3F}},                         // stopped
        {"Button3", {}},                                               // silent
        {"Button4", {0x50, 0x69, 0x00, 0xD2, 0x04, 0x2E, 0x16, 0x00}}, // damaged
    };
    for (const auto& [button, reply] : later) {
        const std::jthread answering = source.AnswerNextRequest(reply);
        Press(button);
        EXPECT_EQ(Form1->Memo1->Lines->Count(), 4) << button;
        EXPECT_EQ(Form1->Memo2->Lines->Count(), reply.size() == 4 ? 4 : 8) << button;
        EXPECT_EQ(Form1->Edit1->Text(), "12.340 кВ") << button;
        EXPECT_EQ(Form1->Edit2->Text(), "5.678 мА") << button;
    }
    EXPECT_EQ(Form1->Label4->Caption(), "нет связи");
    EXPECT_EQ(Lines(Form1->Memo2), (std::vector<std::string>{"0x50", "0x69", "0x0", "0xD2", "0x4",
                                                             "0x2E", "0x16", "0x0"}));
}

// The text of a read-out or a log as its widget shows it.
QString ShownText(QWidget* control)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    return qobject_cast<QPlainTextEdit*>(control)->toPlainText();
}

// What the read-outs and the logs show is what the console wrote there: keys, a paste, a cut
// and Delete change nothing. Their text can still be selected and copied.
TEST_F(ConsoleWithSource, ReadoutsAndLogsTakeNoTypingButCanBeCopied)
{
    const std::jthread answering = source.AnswerNextRequest(CheckReplyWithReadings);
    Press("Button6");
    ASSERT_TRUE(ShowActive(FindWindow("Form1")));
    const auto all = [](QWidget* control) {
        QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
    };
    const std::pair<const char*, std::function<void(QWidget*)>> edits[] = {
        {"Typing", [](QWidget* control) { QTest::keyClicks(control, "12.5"); }},
        {"Return", [](QWidget* control) { QTest::keyClick(control, Qt::Key_Return); }},
        {"Delete",
         [&](QWidget* control) {
             all(control);
             QTest::keyClick(control, Qt::Key_Delete);
         }},
        {"Backspace", [](QWidget* control) { QTest::keyClick(control, Qt::Key_Backspace); }},
        {"Paste",
         [&](QWidget* control) {
             QApplication::clipboard()->setText("99.999 кВ");
             all(control);
             QTest::keyClick(control, Qt::Key_V, Qt::ControlModifier);
         }},
        {"Cut",
         [&](QWidget* control) {
             all(control);
             QTest::keyClick(control, Qt::Key_X, Qt::ControlModifier);
         }},
    };
    for (const char* name : {"Edit1", "Edit2", "Memo1", "Memo2"}) {
        auto* control = FindControl<QWidget>("Form1", name);
        control->setFocus();
        const QString shown = ShownText(control);
        for (const auto& [edit, act] : edits) {
            act(control);
            EXPECT_EQ(ShownText(control), shown) << name << ", " << edit;
        }
        all(control);
        QTest::keyClick(control, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), shown) << name;
    }
    EXPECT_EQ(Form1->Edit1->Text(), "12.340 кВ");
    EXPECT_EQ(Lines(Form1->Memo1), CheckRequest);
}

// The darkest pixel inside the frame of a read-out: the colour its text is drawn in.
QColor TextColourOf(QWidget* readout)
{
    const QImage shown = InsideOfFrame(readout);
    QRgb darkest = qRgb(255, 255, 255);
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (qGray(shown.pixel(x, y)) < qGray(darkest))
                darkest = shown.pixel(x, y);
    return QColor(darkest);
}

// A reply of `bytes`, closed by its checksum.
Bytes Closed(Bytes bytes)
{
    bytes.push_back(Crc8(bytes.data(), bytes.size()));
    return bytes;
}

struct LookCase {
    const char* name;
    const char* button;
    Bytes reply;
    bool current; // the read-outs afterwards
};

// The read-outs are drawn as current only after a press whose reply brought readings; after
// any other press and after a change of port, in the grey of disabled text, with their texts.
TEST_F(ConsoleWithSource, ReadoutsLookCurrentOnlyAfterAPressThatBroughtReadings)
{
    const std::vector<LookCase> presses = {
        {"CheckPassed", "Button6", Closed({0x50, 0x6B, 0x00, 0xD2, 0x04, 0x2E, 0x16}), true},
        {"Start", "Button1", Closed({0x50, 0x64, 0x00}), false},
        {"UpPassed", "Button3", Closed({0x50, 0x68, 0x00, 0xD2, 0x04, 0x2E, 0x16}), true},
        {"Stop", "Button2", Closed({0x50, 0x65, 0x00}), false},
        {"DownPassed", "Button4", Closed({0x50, 0x69, 0x00, 0xD2, 0x04, 0x2E, 0x16}), true},
        {"CheckLost", "Button6", {}, false},
        {"CheckPassedAgain", "Button6", Closed({0x50, 0x6B, 0x00, 0xD2, 0x04, 0x2E, 0x16}), true},
        {"StartAlarm", "Button1", Closed({0x50, 0x64, 0x80}), false},
        {"UpPassedAgain", "Button3", Closed({0x50, 0x68, 0x00, 0xD2, 0x04, 0x2E, 0x16}), true},
        {"DownDamaged", "Button4", {0x50, 0x69, 0x00, 0xD2, 0x04, 0x2E, 0x16, 0x00}, false},
    };
    ASSERT_TRUE(ShowActive(FindWindow("Form1")));
    auto* voltage = FindControl<QLineEdit>("Form1", "Edit1");
    const QColor text = QApplication::palette(voltage).color(QPalette::Active, QPalette::Text);
    const QColor grey = QApplication::palette(voltage).color(QPalette::Disabled, QPalette::Text);
    ASSERT_NE(text, grey);
    const auto expectLook = [&](bool current, const std::string& after) {
        const TColor color = current ? clWindowText : clGrayText;
        EXPECT_EQ(Form1->Edit1->FontColor(), color) << after;
        EXPECT_EQ(Form1->Edit2->FontColor(), color) << after;
        EXPECT_EQ(TextColourOf(voltage), current ? text : grey) << after;
    };
    expectLook(false, "start");
    for (const LookCase& press : presses) {
        const std::jthread answering = source.AnswerNextRequest(press.reply);
        Press(press.button);
        expectLook(press.current, press.name);
    }
    EXPECT_EQ(Form1->Edit1->Text(), "12.340 кВ");

    Form1->ComboBox2->ChooseItem(1); // another port
    expectLook(false, "a change of port");
    EXPECT_EQ(Form1->Edit1->Text(), "12.340 кВ");
}

struct StatusLookCase {
    const char* name;
    const char* button;
    Bytes reply;
    const char* status;
    TColor statusColour;
    bool replyWhole; // every byte the reply log shows came
};

// The status word is drawn in the colour of text, the alarm in red; the reply log is drawn as
// current only when every byte it shows came, whatever their checksum. After a change of port,
// opened or not, the word stays in grey until the next press.
TEST_F(ConsoleWithSource, StatusAndReplyLogLookAsWhatCame)
{
    const std::vector<StatusLookCase> presses = {
        {"CheckPassed", "Button6", Closed({0x50, 0x6B, 0x00, 0xD2, 0x04, 0x2E, 0x16}), "в сети",
         clWindowText, true},
        {"StartAlarm", "Button1", Closed({0x50, 0x64, 0x80}), "авария", clRed, true},
        {"StopWithBit7", "Button2", {0x50, 0x65, 0xFF, 0x93}, "в сети", clWindowText, true},
        {"CheckSilent", "Button6", {}, "нет связи", clWindowText, false},
        {"UpShort", "Button3", {0x50, 0x68, 0x00}, "нет связи", clWindowText, false},
        {"StartShort", "Button1", {0x50, 0x64}, "нет связи", clWindowText, false},
        {"DownDamaged",
         "Button4",
         {0x50, 0x69, 0x00, 0xD2, 0x04, 0x2E, 0x16, 0x00},
         "нет связи",
         clWindowText,
         true},
        {"StartAlarmAgain", "Button1", Closed({0x50, 0x64, 0x80}), "авария", clRed, true},
    };
    ASSERT_TRUE(ShowActive(FindWindow("Form1")));
    auto* status = FindControl<QLabel>("Form1", "Label4");
    auto* replies = FindControl<QPlainTextEdit>("Form1", "Memo2");
    const QColor text = QApplication::palette(status).color(QPalette::Active, QPalette::WindowText);
    const QColor greyWord =
        QApplication::palette(status).color(QPalette::Disabled, QPalette::WindowText);
    const QColor logText = QApplication::palette(replies).color(QPalette::Active, QPalette::Text);
    const QColor greyLog = QApplication::palette(replies).color(QPalette::Disabled, QPalette::Text);
    const QColor red(255, 0, 0);
    ASSERT_NE(text, greyWord);
    ASSERT_NE(logText, greyLog);
    const auto expectWord = [&](TColor colour, const std::string& after) {
        EXPECT_EQ(Form1->Label4->FontColor(), colour) << after;
        status->repaint();
        const std::vector<QColor> colours = {text, greyWord, red};
        const std::size_t drawn = colour == clWindowText ? 0 : colour == clGrayText ? 1 : 2;
        EXPECT_EQ(NearestOf(InkColourOf(status->grab().toImage()), colours), drawn) << after;
    };
    for (const StatusLookCase& press : presses) {
        const std::jthread answering = source.AnswerNextRequest(press.reply);
        Press(press.button);
        EXPECT_EQ(Form1->Label4->Caption(), press.status) << press.name;
        expectWord(press.statusColour, press.name);
        EXPECT_EQ(Form1->Memo2->FontColor(), press.replyWhole ? clWindowText : clGrayText)
            << press.name;
        EXPECT_EQ(NearestOf(InkColourOf(InsideOfFrame(replies)), {logText, greyLog}),
                  press.replyWhole ? 0u : 1u)
            << press.name;
    }

    Form1->ComboBox2->ChooseItem(1); // a port that is not there
    EXPECT_EQ(answerer.boxes.size(), 1u);
    EXPECT_EQ(Form1->Label4->Caption(), "авария");
    expectWord(clGrayText, "a port that did not open");
    Form1->ComboBox2->ChooseItem(0); // the source's, which opens
    EXPECT_EQ(answerer.boxes.size(), 1u);
    expectWord(clGrayText, "a port that opened");
    const std::jthread answering =
        source.AnswerNextRequest(Closed({0x50, 0x6B, 0x00, 0xD2, 0x04, 0x2E, 0x16}));
    Press("Button6");
    expectWord(clWindowText, "the next press");
}

TEST_F(ConsoleWithSource, ReadoutsKeepThePointUnderADecimalCommaLocale)
{
    DecimalCommaLocale russian;
    ASSERT_TRUE(russian.InEffect());
    const std::jthread answering =
        source.AnswerNextRequest({0x50, 0x6B, 0x88, 0xD2, 0x04, 0x2E, 0x16, 0x01});
    Press("Button6");
    EXPECT_EQ(Form1->Edit1->Text(), "123.400 кВ");
    EXPECT_EQ(Form1->Edit2->Text(), "56.780 мА");
}

TEST_F(ConsoleWithSource, ReadoutWiderThanItsBoxShowsItsFirstCharacter)
{
    ASSERT_TRUE(ShowActive(FindWindow("Form1")));
    auto* voltage = FindControl<QLineEdit>("Form1", "Edit1");
    QApplication::setCursorFlashTime(0); // a caret that does not blink draws the same each time
    voltage->setFocus();
    Form1->Edit1->SetText("1");
    Form1->Edit1->SetFontColor(clWindowText); // as a read-out that a reply brings is drawn
    const QImage firstCharacter = InsideOfFrame(voltage);
    voltage->end(false); // where an operator reading the old value may have left the caret

    // 12500 counts at 0.1 kV.
    const std::jthread answering =
        source.AnswerNextRequest({0x50, 0x6B, 0x80, 0xD4, 0x30, 0x00, 0x00, 0x96});
    Press("Button6");
    EXPECT_EQ(Form1->Edit1->Text(), "1250.000 кВ");
    EXPECT_TRUE(BeginsAs(InsideOfFrame(voltage), firstCharacter));
}

TEST_F(ConsoleWithSource, AddressChosenInTheListIsUsedForTheNextExchange)
{
    auto* addresses = FindControl<QComboBox>("Form1", "ComboBox1");
    addresses->setCurrentIndex(246);
    Press("Button6");
    EXPECT_EQ(source.Receive(4), (Bytes{0xF7, 0x6B, 0x00, 0x1D}));
    EXPECT_EQ(Lines(Form1->Memo1), (std::vector<std::string>{"0xF7", "0x6B", "0x0", "0x1D"}));
}

// The window shows the console's icon in its title bar and the task bar, at the sizes they
// ask for.
TEST_F(ConsoleWithSource, WindowCarriesTheConsolesIcon)
{
    const QList<QSize> sizes = FindWindow("Form1")->windowIcon().availableSizes();
    for (const int size : {16, 22, 24, 32, 48, 64})
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
}

TEST_F(ConsoleWindow, UnavailablePortIsReportedBeforeTheWindowIsShown)
{
    BoxAnswerer answerer;
    bool visibleDuringBox = true;
    answerer.onShown = [&] { visibleDuringBox = FindWindow("Form1")->isVisible(); };
    CreateConsole();
    ASSERT_EQ(answerer.boxes.size(), 1u);
    EXPECT_EQ(answerer.boxes[0].text.toStdString(), std::string(PortUnavailableText) + "\n«" +
                                                        folder / "ttyS0" +
                                                        "»: нет такого устройства");
    EXPECT_EQ(answerer.boxes[0].title.toStdString(), "Внимание!");
    EXPECT_EQ(answerer.boxes[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(answerer.boxes[0].buttons.size(), 1);
    EXPECT_FALSE(visibleDuringBox);
    EXPECT_EQ(PortHandle, INVALID_HANDLE_VALUE);

    // The window works on: each exchange fails at its checksum test.
    Press("Button6");
    EXPECT_EQ(Form1->Label4->Caption(), "нет связи");
    EXPECT_EQ(Lines(Form1->Memo2), EightZeros);
}

// COM1 is the line the kernel writes its console to, as on a server booted with
// console=ttyS0: the console refuses it at start and never touches it.
TEST_F(ConsoleWindow, KernelConsoleLineIsRefusedAtStart)
{
    PseudoTerminal line;
    PlaceAsCom(1, line);
    ListAsKernelConsole(line.PortName(), folder / "consoles");
    const termios before = line.Settings();
    BoxAnswerer answerer;
    CreateConsole();
    ASSERT_EQ(answerer.boxes.size(), 1u);
    EXPECT_EQ(answerer.boxes[0].text.toStdString(), std::string(PortUnavailableText) + "\n«" +
                                                        folder / "ttyS0" +
                                                        "»: это системная консоль");

    Press("Button6");
    EXPECT_TRUE(line.Receive(4, 50ms).empty());
    EXPECT_TRUE(SameSettings(line.Settings(), before));
}

TEST_F(ConsoleWindow, ChoosingAnotherPortReopensOnIt)
{
    PseudoTerminal first, second;
    PlaceAsCom(1, first);
    PlaceAsCom(2, second);
    BoxAnswerer answerer;
    CreateConsole();
    ASSERT_TRUE(ShowActive(FindWindow("Form1")));

    auto* ports = FindControl<QComboBox>("Form1", "ComboBox2");
    ports->setFocus();
    QTest::keyClick(ports, Qt::Key_Down);
    EXPECT_EQ(Form1->ComboBox2->Text(), "COM2");
    EXPECT_TRUE(answerer.boxes.empty());

    Press("Button6");
    EXPECT_EQ(second.Receive(4), (Bytes{0x50, 0x6B, 0x00, 0x52}));
    EXPECT_TRUE(first.Receive(4, 50ms).empty());
    // The first port was let go.
    const int other = open(first.PortName().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
}

std::vector<std::string> Items(const TComboBox* list)
{
    std::vector<std::string> items;
    for (int i = 0; i < list->ItemCount(); ++i)
        items.push_back(list->Item(i));
    return items;
}

const std::vector<std::string> ComNames{"COM1", "COM2", "COM3", "COM4", "COM5",
                                        "COM6", "COM7", "COM8", "COM9"};

std::vector<std::string> ComNamesAnd(const std::vector<std::string>& present)
{
    std::vector<std::string> items = ComNames;
    items.insert(items.end(), present.begin(), present.end());
    return items;
}

// Made-up device names, so that no device of the machine's own is ever opened.
TEST_F(ConsoleWindow, PortListOffersThePortsPresentAfterTheComNamesAndRefreshesThem)
{
    PseudoTerminal source;
    PlaceAsCom(1, source);
    AddPresentPort("ttyTEST10");
    AddPresentPort("ttyTEST2");
    BoxAnswerer answerer;
    CreateConsole();
    EXPECT_EQ(Items(Form1->ComboBox2), ComNamesAnd({"ttyTEST2", "ttyTEST10"}));
    EXPECT_EQ(Form1->ComboBox2->Text(), "COM1");

    // Plugged in and out while the console runs: seen when the list next drops down, with
    // the text left as it is and nothing opened.
    AddPresentPort("ttyTEST3");
    fs::remove_all(folder / "tty-class/ttyTEST10");
    ASSERT_TRUE(ShowActive(FindWindow("Form1")));
    auto* ports = FindControl<QComboBox>("Form1", "ComboBox2");
    ports->lineEdit()->setText("pts/77");
    ports->showPopup();
    EXPECT_EQ(Items(Form1->ComboBox2), ComNamesAnd({"ttyTEST2", "ttyTEST3"}));
    EXPECT_EQ(Form1->ComboBox2->Text(), "pts/77");
    EXPECT_TRUE(answerer.boxes.empty());

    // Chosen from the list: one change, one open.
    QTest::keyClick(ports->view(), Qt::Key_End);
    QTest::keyClick(ports->view(), Qt::Key_Return);
    EXPECT_EQ(Form1->ComboBox2->Text(), "ttyTEST3");
    EXPECT_EQ(answerer.boxes.size(), 1u);
}

// A name typed key by key, at a pace people type, opens once it is finished: after a pause, on
// Return, when the keyboard leaves the list, or when a button is pressed before any of these.
// None of its beginnings is tried, so no box takes the keys typed after it, and each key
// stays in the name.
TEST_F(ConsoleWithSource, TypedNameOpensOnceItIsFinished)
{
    PseudoTerminal typed;
    fs::create_symlink(typed.PortName(), folder / "hv-port");
    const std::pair<const char*, std::function<void(QComboBox*)>> finishes[] = {
        {"Pause", [](QComboBox*) { QTest::qWait(PortNamePauseMs + 300); }},
        {"Return", [](QComboBox* ports) { QTest::keyClick(ports->lineEdit(), Qt::Key_Return); }},
        {"Tab", [](QComboBox* ports) { QTest::keyClick(ports->lineEdit(), Qt::Key_Tab); }},
        {"Button", [this](QComboBox*) { Press("Button6"); }},
    };
    for (const auto& [name, finish] : finishes) {
        SCOPED_TRACE(name);
        QComboBox* ports = FocusedPortList();
        ports->lineEdit()->setText(QString::fromStdString(folder.Path().string() + "/"));
        DeviceOpens opens(typed.PortName());
        for (const char key : std::string("hv-port")) {
            QTest::keyClick(ports->lineEdit(), key);
            QTest::qWait(TypingPaceMs);
        }
        QTest::qWait(PortNamePauseMs / 2);
        EXPECT_EQ(opens.Count(), 0);

        finish(ports);
        EXPECT_EQ(opens.Count(), 1);
        EXPECT_EQ(Form1->ComboBox2->Text(), folder / "hv-port");
        EXPECT_TRUE(answerer.boxes.empty());
        Press("Button6");
        EXPECT_EQ(typed.Receive(4), (Bytes{0x50, 0x6B, 0x00, 0x52}));
        EXPECT_EQ(opens.Count(), 1);

        // Back to COM1 for the next way of finishing.
        Form1->ComboBox2->ChooseItem(0);
    }
}

// A serial server's name typed key by key connects once, when it is finished: none of its
// beginnings ("rfc2217://127.0.0.1:2" and so on, each another port) is tried, so no box comes
// while it is typed. The press then goes to the source behind the server.
TEST_F(ConsoleWithSource, TypedNetworkNameConnectsOnceItIsFinished)
{
    ServerPlay play;
    play.reply = CheckReplyWithReadings;
    ScriptedServer server(play);
    QComboBox* ports = FocusedPortList();
    ports->lineEdit()->selectAll();
    for (const char key : server.Name()) {
        QTest::keyClick(ports->lineEdit(), key);
        QTest::qWait(TypingPaceMs / 4);
    }
    EXPECT_TRUE(answerer.boxes.empty());
    EXPECT_EQ(server.Connections(), 0);

    QTest::keyClick(ports->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(Form1->ComboBox2->Text(), server.Name());
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_TRUE(answerer.boxes.empty());
    Press("Button6");
    EXPECT_EQ(Form1->Label4->Caption(), "в сети");
    EXPECT_EQ(Form1->Edit1->Text(), "12.340 кВ");
    EXPECT_EQ(server.Received(), (Bytes{0x50, 0x6B, 0x00, 0x52}));
    EXPECT_EQ(server.Connections(), 1);
}

// The port list's 57 pixels show a long name by its start and its end once the keyboard has
// left it, and its hint holds the whole name of the port the presses go to, or of the one that
// did not open; the list's text stays whole.
TEST_F(ConsoleWithSource, PortListShowsTheOpenedNameByItsStartAndEndAndWholeInItsHint)
{
    if (!fs::exists("/usr/share/wine/fonts/tahoma.ttf"))
        GTEST_SKIP() << "fonts-wine is not installed";
    PseudoTerminal device;
    fs::create_symlink(device.PortName(), folder / "usb-FTDI_FT232R_A50285BI-if00-port0");
    ServerPlay play;
    play.reply = CheckReplyWithReadings;
    ScriptedServer server(play);
    const std::string network = server.Name();
    struct Case {
        const char* name;
        std::string port;
        std::string shown; // in the list's 57 pixels
        std::size_t boxes;
    };
    const Case cases[] = {
        {"DeviceThatOpens", folder / "usb-FTDI_FT232R_A50285BI-if00-port0", "/…rt0", 0},
        {"ServerThatAnswers", network, "r…" + network.substr(network.size() - 3), 0},
        {"DeviceThatIsNotThere", folder / "usb-Prolific_PL2303-absent-port1", "/…rt1", 1},
    };
    QComboBox* ports = FocusedPortList();
    auto* button = FindControl<QWidget>("Form1", "Button6");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerer.boxes.clear();
        ports->setFocus();
        FinishTyping(ports, c.port);
        button->setFocus();
        EXPECT_EQ(answerer.boxes.size(), c.boxes);
        EXPECT_EQ(Form1->ComboBox2->Text(), c.port);
        EXPECT_EQ(Form1->ComboBox2->Hint(), c.port);
        const QImage shown = ports->lineEdit()->grab().toImage();
        Form1->ComboBox2->SetText(c.shown);
        EXPECT_EQ(shown, ports->lineEdit()->grab().toImage());
        Form1->ComboBox2->SetText(c.port);
    }
}

// The virtual source behind ser2net: the window shows what it says, as on a local port.
TEST_F(ConsoleWithSource, SourceBehindSer2netShowsItsReadings)
{
    VirtualSourceSettings settings;
    settings.source.stepKv = 12.34;
    VirtualSource behind(settings);
    behind.Start();
    Ser2net server(behind.PortName(), {Accepter::Rfc2217});
    FinishTyping(FocusedPortList(),
                 "rfc2217://127.0.0.1:" + std::to_string(server.Port(Accepter::Rfc2217)));
    EXPECT_TRUE(answerer.boxes.empty());
    Press("Button1");
    Press("Button3");
    EXPECT_EQ(Form1->Label4->Caption(), "в сети");
    EXPECT_EQ(Form1->Edit1->Text(), "12.340 кВ");
    EXPECT_EQ(Form1->Edit2->Text(), "1.234 мА");
    EXPECT_EQ(source.Pending(), 0);
}

// While the window waits for a server that answers late, the operator clicks ВВЕРХ three
// times and nothing happens: none of the clicks runs once the line is open, and the server
// has no request until a press made after.
TEST_F(ConsoleWithSource, ClicksMadeWhileConnectingAreNotReplayed)
{
    ServerPlay play;
    play.reply = {0x50, 0x68, 0x00, 0xD2, 0x04, 0x2E, 0x16, 0x87};
    play.openingDelay = 1500ms;
    ScriptedServer server(play);
    auto* up = FindControl<QPushButton>("Form1", "Button3");
    std::jthread operatorClicks([&server, up] {
        while (server.Connections() == 0)
            std::this_thread::sleep_for(5ms);
        std::this_thread::sleep_for(200ms);
        for (int click = 0; click < 3; ++click)
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                QCoreApplication::postEvent(up, new QMouseEvent(type, QPointF(10, 10),
                                                                QPointF(10, 10), Qt::LeftButton,
                                                                Qt::LeftButton, Qt::NoModifier));
    });
    FinishTyping(FocusedPortList(), server.Name());
    operatorClicks.join();
    QTest::qWait(200);
    EXPECT_TRUE(answerer.boxes.empty()) << answerer.boxes.size();
    EXPECT_EQ(server.Received(), Bytes{});
    Press("Button3");
    EXPECT_EQ(server.Received(), (Bytes{0x50, 0x68, 0x00, 0x7F}));
}

// The network stops carrying packets while the console holds a line through ser2net. The
// press made then says "нет связи" and, in one box, that the line was dropped; the next one
// connects again, once, and says that the server does not answer. Once the network carries
// packets again, the source has taken no step of the presses reported failed, and the name
// chosen again reaches it at once.
TEST_F(ConsoleWithSource, PressesOnAStalledNetworkAreNeverCarriedOut)
{
    private_network::Enter();
    VirtualSource behind(VirtualSourceSettings{});
    behind.Start();
    Ser2net server(behind.PortName(), {Accepter::Rfc2217});
    const std::string name =
        "rfc2217://127.0.0.1:" + std::to_string(server.Port(Accepter::Rfc2217));
    QComboBox* ports = FocusedPortList();
    FinishTyping(ports, name);
    Press("Button1");
    ASSERT_EQ(Form1->Label4->Caption(), "в сети");
    ASSERT_TRUE(answerer.boxes.empty());
    const auto stepsUp = [&behind] {
        const std::vector<HandledRequest> history = behind.History();
        return std::count_if(history.begin(), history.end(), [](const HandledRequest& handled) {
            return handled.request[RequestFrame::Command] == CommandUp;
        });
    };

    private_network::Stall();
    const std::string heading = std::string(PortUnavailableText) + "\n«" + name + "»: ";
    for (const char* reason : {"сеть не отвечает: соединение сброшено", "сервер не отвечает"}) {
        const std::size_t boxesBefore = answerer.boxes.size();
        Press("Button3");
        EXPECT_EQ(Form1->Label4->Caption(), "нет связи");
        ASSERT_EQ(answerer.boxes.size(), boxesBefore + 1);
        EXPECT_EQ(answerer.boxes.back().text.toStdString(), heading + reason);
    }
    private_network::Heal();
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(stepsUp(), 0);

    answerer.boxes.clear();
    FinishTyping(ports, name);
    Press("Button3");
    EXPECT_EQ(Form1->Label4->Caption(), "в сети");
    EXPECT_EQ(stepsUp(), 1);
    EXPECT_TRUE(answerer.boxes.empty());
}

// A server's name that reaches nothing: one box, with the reason, and nothing sent anywhere.
TEST_F(ConsoleWithSource, NetworkNameThatReachesNoServerSaysWhy)
{
    QComboBox* ports = FocusedPortList();
    FinishTyping(ports, "rfc2217://no-such-host.invalid:4001");
    ASSERT_EQ(answerer.boxes.size(), 1u);
    EXPECT_EQ(
        answerer.boxes[0].text.toStdString(),
        "     COM порт недоступен!\n«rfc2217://no-such-host.invalid:4001»: нет такого сервера");
    Press("Button6");
    EXPECT_EQ(Form1->Label4->Caption(), "нет связи");
    EXPECT_EQ(source.Pending(), 0);
}

// A name pasted over the list's text is finished, whatever text the paste leaves: over another
// name, with one character changed, as a suffix of the text before (a name under /dev) or as a
// prefix of it. It opens at once, and not again after the pause, with no box.
TEST_F(ConsoleWithSource, PastedNameOpensAtOnce)
{
    PseudoTerminal pasted;
    const std::string link = folder / "port2";
    fs::create_symlink(pasted.PortName(), link);
    const std::pair<std::string, std::string> pastes[] = {
        {"COM1", pasted.PortName()},
        {folder / "port1", link},
        {pasted.PortName(), pasted.PortName().substr(std::string("/dev/").size())},
        {link + "0", link},
    };
    for (const auto& [before, name] : pastes) {
        SCOPED_TRACE(before + " -> " + name);
        QComboBox* ports = FocusedPortList();
        ports->lineEdit()->setText(QString::fromStdString(before));
        ports->lineEdit()->selectAll();
        QApplication::clipboard()->setText(QString::fromStdString(name));
        DeviceOpens opens(pasted.PortName());

        QTest::keyClick(ports->lineEdit(), Qt::Key_V, Qt::ControlModifier);
        QCoreApplication::processEvents(); // a paste is told of once its key is handled
        EXPECT_EQ(Form1->ComboBox2->Text(), name);
        EXPECT_EQ(opens.Count(), 1);
        QTest::qWait(PortNamePauseMs + 300);
        EXPECT_EQ(opens.Count(), 1);
        EXPECT_TRUE(answerer.boxes.empty());
    }
}

// Clearing the list's text by selecting it all and Backspace is typing: the empty name is
// tried only after the pause, with its one box.
TEST_F(ConsoleWithSource, ClearedNameIsTriedAfterThePause)
{
    QComboBox* ports = FocusedPortList();
    QTest::keyClick(ports->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(ports->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(Form1->ComboBox2->Text(), "");
    QTest::qWait(PortNamePauseMs / 2);
    EXPECT_TRUE(answerer.boxes.empty());

    QTest::qWait(PortNamePauseMs / 2 + 300);
    ASSERT_EQ(answerer.boxes.size(), 1u);
    EXPECT_TRUE(answerer.boxes[0].text.startsWith(PortUnavailableText))
        << answerer.boxes[0].text.toStdString();
}

// On the way to "COM12" the list shows "COM1", which completion offers: COM1 is never opened,
// and only the finished name brings a box.
TEST_F(ConsoleWindow, TypingCom12NeverOpensCom1)
{
    PseudoTerminal first, second;
    PlaceAsCom(1, first);
    PlaceAsCom(2, second);
    PortNameAtStart = "COM2";
    BoxAnswerer answerer;
    CreateConsole();
    ASSERT_TRUE(answerer.boxes.empty());
    ASSERT_TRUE(ShowActive(FindWindow("Form1")));
    auto* ports = FindControl<QComboBox>("Form1", "ComboBox2");
    ports->setFocus();
    ports->lineEdit()->selectAll();

    DeviceOpens opens(first.PortName());
    for (const char key : std::string("COM12")) {
        QTest::keyClick(ports->lineEdit(), key);
        QTest::qWait(TypingPaceMs);
    }
    QTest::keyClick(ports->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(Form1->ComboBox2->Text(), "COM12");
    EXPECT_EQ(opens.Count(), 0);
    ASSERT_EQ(answerer.boxes.size(), 1u);
    EXPECT_TRUE(answerer.boxes[0].text.endsWith("ttyS11»: нет такого устройства"))
        << answerer.boxes[0].text.toStdString();
}

TEST_F(ConsoleWithSource, TypingCompletesToTheFirstMatchingPort)
{
    QComboBox* ports = FocusedPortList();
    ports->lineEdit()->selectAll();
    QTest::keyClicks(ports->lineEdit(), "c");
    EXPECT_EQ(Form1->ComboBox2->Text(), "COM1");
    EXPECT_TRUE(answerer.boxes.empty());
    Press("Button6");
    EXPECT_EQ(source.Receive(4), (Bytes{0x50, 0x6B, 0x00, 0x52}));
}

TEST_F(ConsoleWithSource, OneTypedNameOrOneChoiceOpensThePortOnce)
{
    QComboBox* ports = FocusedPortList();
    ports->lineEdit()->setText("COM");

    // "COM3", an item while "COM1" is current, names no port here: one box, not two.
    QTest::keyClicks(ports->lineEdit(), "3");
    QTest::keyClick(ports->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(Form1->ComboBox2->Text(), "COM3");
    EXPECT_EQ(answerer.boxes.size(), 1u);
    QTest::qWait(PortNamePauseMs + 300);
    EXPECT_EQ(answerer.boxes.size(), 1u);

    answerer.boxes.clear();
    ports->showPopup();
    QTest::keyClick(ports->view(), Qt::Key_Down);
    QTest::keyClick(ports->view(), Qt::Key_Return);
    EXPECT_EQ(Form1->ComboBox2->Text(), "COM4");
    EXPECT_EQ(answerer.boxes.size(), 1u);
}

TEST_F(ConsoleWithSource, ReturnPressesTheFocusedButton)
{
    ASSERT_TRUE(ShowActive(FindWindow("Form1")));
    auto* check = FindControl<QPushButton>("Form1", "Button6");
    check->setFocus();
    const std::jthread answering = source.AnswerNextRequest(CheckReplyWithReadings);
    QTest::keyClick(check, Qt::Key_Return);
    EXPECT_EQ(Form1->Label4->Caption(), "в сети");
    EXPECT_EQ(Lines(Form1->Memo1), CheckRequest);
}

// A name far too long for any screen, pasted by mistake: the box still fits a screen of 1024
// by 768 pixels, with the name shortened in its middle and the reason in full.
TEST_F(ConsoleWithSource, LongNameKeepsTheBoxOnTheScreen)
{
    QComboBox* ports = FocusedPortList();
    FinishTyping(ports, "serial/by-id/" + std::string(10000, 'W') + "-port0");
    ASSERT_EQ(answerer.boxes.size(), 1u);
    const std::string text = answerer.boxes[0].text.toStdString();
    EXPECT_NE(text.find("«/dev/serial/by-id/WWW"), std::string::npos) << text;
    EXPECT_NE(text.find("WWW…WWW"), std::string::npos) << text;
    EXPECT_NE(text.find("W-port0»: недопустимое имя порта"), std::string::npos) << text;
    EXPECT_LE(answerer.boxes[0].size.width(), 1024);
    EXPECT_LE(answerer.boxes[0].size.height(), 768);
}

// The console started from a terminal, as from a shell, with another session's terminal
// beside it: neither is taken over by any of its names.
TEST_F(ConsoleWindow, TerminalsOfSessionsAreRefused)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto runConsoleInOwnSession = [this] {
        PseudoTerminal own, others;
        HoldingProcess shell = ShellIn(others.PortName());
        if (TakeAsControllingTerminal(own.PortName()) < 0 || !shell.Holding())
            std::_Exit(2);
        const termios ownBefore = own.Settings(), othersBefore = others.Settings();
        BoxAnswerer answerer;
        CreateConsole(); // COM1 names no port here: one box
        if (!ShowActive(FindWindow("Form1")))
            std::_Exit(3);
        auto* ports = FindControl<QComboBox>("Form1", "ComboBox2");
        ports->setFocus();

        int failures = 0;
        for (const std::string& name :
             {std::string("tty"), std::string("/dev/tty"), own.PortName(), others.PortName()}) {
            const std::size_t boxes = answerer.boxes.size();
            FinishTyping(ports, name);
            if (Form1->ComboBox2->Text() != name || answerer.boxes.size() != boxes + 1) {
                std::fprintf(stderr, "%s: no box\n", name.c_str());
                ++failures;
            }
            Press("Button6");
        }
        shell.End();
        for (PseudoTerminal* terminal : {&own, &others})
            if (!terminal->Receive(4, 50ms).empty()) {
                std::fprintf(stderr, "%s: written to\n", terminal->PortName().c_str());
                ++failures;
            }
        if (!SameSettings(own.Settings(), ownBefore) ||
            !SameSettings(others.Settings(), othersBefore)) {
            std::fprintf(stderr, "settings changed\n");
            ++failures;
        }
        std::_Exit(failures == 0 ? 0 : 1);
    };
    EXPECT_EXIT(runConsoleInOwnSession(), testing::ExitedWithCode(0), "");
}

// The whole program in a process of its own, as it runs: closing its window ends it, through
// the teardown of its forms and of Qt at exit, with exit code 0.
TEST_F(ConsoleWindow, ClosingTheWindowEndsTheProgramWithExitCodeZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto runAndClose = [] {
        BoxAnswerer answerer; // COM1 names no port here
        QTimer::singleShot(200ms, [] {
            if (QWidget* window = FindWindow("Form1"))
                window->close();
        });
        const int code = RunConsoleApplication({});
        // Opened, or tried, before the window was shown, and the box shown once.
        if (PortHandle == nullptr || answerer.boxes.size() != 1)
            std::_Exit(3);
        std::exit(code);
    };
    EXPECT_EXIT(runAndClose(), testing::ExitedWithCode(0), "");
}

// Started with a port named on its command line, the program opens that port in place of COM1,
// which names none here, and shows no box.
TEST_F(ConsoleWindow, PortNamedOnTheCommandLineOpensAtStart)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto runOnNamedPort = [] {
        PseudoTerminal source;
        DeviceOpens opens(source.PortName());
        BoxAnswerer answerer;
        bool asNamed = false;
        QTimer::singleShot(200ms, [&] {
            asNamed = Form1->ComboBox2->Text() == source.PortName() && opens.Count() == 1;
            FindWindow("Form1")->close();
        });
        const int code = RunConsoleApplication({"--port", source.PortName()});
        std::exit(asNamed && answerer.boxes.empty() ? code : 3);
    };
    EXPECT_EXIT(runOnNamedPort(), testing::ExitedWithCode(0), "");
}

// A command line the console cannot take is refused in one line, before anything opens.
TEST(ConsoleCommandLine, RefusedWithExitStatus64)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(RunConsoleApplication({"--bogus", "COM2"})), testing::ExitedWithCode(64),
                "lort-console: unknown option '--bogus'; try --help\n");
}

} // namespace
