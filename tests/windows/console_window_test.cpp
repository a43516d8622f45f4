// The Windows console as an operator meets it, run under Wine and driven from this process
// through window messages: the window of the form description, and its actions against a
// source on COM1 (scripts: tests/windows/console_window_test.sh sets the source up) and
// through ser2net on loopback (tests/windows/network_line_test.sh).
#include "sysutils/wide_text.h"
#include "tests/form_description.h"
#include "tests/pseudo_terminal.h"
#include "tests/windows/window_helpers.h"

#include <algorithm>
#include <atomic>
#include <commctrl.h> // after <windows.h>, whose types it takes
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>
#include <windows.h>

namespace
{

constexpr wchar_t Caption[] = L"ЛОРТ-DEMO";
constexpr DWORD WindowWaitMs = 10000;

std::wstring ConsolePath()
{
    wchar_t path[MAX_PATH] = {};
    GetEnvironmentVariableW(L"LORT_CONSOLE_EXE", path, MAX_PATH);
    return path;
}

// For the messages of failed checks.
std::string Narrow(const std::wstring& text)
{
    std::string narrow(text.size() * 4, '\0');
    narrow.resize(static_cast<std::size_t>(
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), narrow.data(),
                            static_cast<int>(narrow.size()), nullptr, nullptr)));
    return narrow;
}

std::wstring TextOf(HWND hwnd)
{
    wchar_t text[512] = {};
    SendMessageW(hwnd, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
    return text;
}

struct Control {
    HWND hwnd;
    std::wstring windowClass;
    RECT rect; // in the form's client area
};

// The console, started as the operator starts it, and closed at the end.
class Console
{
  public:
    explicit Console(const std::wstring& arguments = L"")
    {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring command =
            L"\"" + ConsolePath() + L"\"" + (arguments.empty() ? L"" : L" ") + arguments;
        started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &process);
    }
    ~Console()
    {
        if (!started)
            return;
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }

    // A top-level window of the console with that caption, once it is visible.
    HWND WaitForWindow(const wchar_t* windowClass, const wchar_t* caption)
    {
        for (DWORD waited = 0; waited < WindowWaitMs; waited += 20) {
            HWND found = FindWindowW(windowClass, caption);
            if (found && IsWindowVisible(found))
                return found;
            Sleep(20);
        }
        return nullptr;
    }

    // Closes the window as the operator does and returns the exit code, or -1.
    int Close(HWND form)
    {
        PostMessageW(form, WM_CLOSE, 0, 0);
        return ExitCode();
    }

    // The exit code once the program has ended, or -1.
    int ExitCode()
    {
        DWORD code = 0;
        if (WaitForSingleObject(process.hProcess, WindowWaitMs) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(process.hProcess, &code))
            return -1;
        return static_cast<int>(code);
    }

    bool started = false;

  private:
    PROCESS_INFORMATION process{};
};

std::vector<Control> ControlsOf(HWND form)
{
    std::vector<Control> controls;
    for (HWND child = GetWindow(form, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t windowClass[32] = {};
        GetClassNameW(child, windowClass, 32);
        RECT rect{};
        GetWindowRect(child, &rect);
        MapWindowPoints(HWND_DESKTOP, form, reinterpret_cast<POINT*>(&rect), 2);
        controls.push_back({child, windowClass, rect});
    }
    return controls;
}

// The window class each kind of control is made of, by the control's name.
const wchar_t* WindowClassOf(std::string_view control)
{
    if (control.starts_with("Label"))
        return L"Static";
    if (control.starts_with("ComboBox"))
        return L"ComboBox";
    if (control.starts_with("Button"))
        return L"Button";
    return L"Edit"; // an edit and a memo alike
}

// Labels size themselves to their caption, and Wine's Tahoma draws a few letters a pixel or two
// off the original.
constexpr int LabelSlack = 3;

// Pixels at 96 dpi on this screen, as the framework scales a form.
int Scaled(int pixelsAt96)
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return MulDiv(pixelsAt96, dpi, 96);
}

void ExpectTheFormsWindow(HWND form)
{
    RECT client{};
    GetClientRect(form, &client);
    EXPECT_EQ(client.right, Scaled(FormClientWidth));
    EXPECT_EQ(client.bottom, Scaled(FormClientHeight));
    for (const FormPlace& place : FormPlaces) {
        SCOPED_TRACE(place.name);
        const std::wstring name = WidenUtf8(place.name);
        const wchar_t* windowClass = WindowClassOf(place.name);
        const HWND control = ControlNamed(form, name.c_str());
        ASSERT_NE(control, nullptr);
        wchar_t shownClass[32] = {};
        GetClassNameW(control, shownClass, 32);
        EXPECT_EQ(lstrcmpiW(shownClass, windowClass), 0);
        RECT rect{};
        GetWindowRect(control, &rect);
        MapWindowPoints(HWND_DESKTOP, form, reinterpret_cast<POINT*>(&rect), 2);
        EXPECT_EQ(rect.left, Scaled(place.left));
        EXPECT_EQ(rect.top, Scaled(place.top));
        // Labels size themselves to their caption, and combo boxes take their height from
        // their font: both as the font is drawn, which scales by the screen's dpi in steps
        // of its own. At 96 dpi they stand as the form description has them.
        const bool label = lstrcmpiW(windowClass, L"Static") == 0;
        const bool combo = lstrcmpiW(windowClass, L"ComboBox") == 0;
        const bool at96 = Scaled(96) == 96;
        const int widthSlack = label ? Scaled(LabelSlack) + (at96 ? 0 : place.width / 10) : 0;
        const int heightSlack = (label || combo) && !at96 ? Scaled(3) : 0;
        EXPECT_NEAR(rect.right - rect.left, Scaled(place.width), widthSlack);
        EXPECT_NEAR(rect.bottom - rect.top, Scaled(place.height), heightSlack);
        EXPECT_EQ(TextOf(control), WidenUtf8(place.text));
    }
}

// Presses the button as a click does; returns once its action is over.
void Press(HWND form, const wchar_t* name)
{
    const HWND button = ControlNamed(form, name);
    ASSERT_NE(button, nullptr);
    SendMessageW(button, BM_CLICK, 0, 0);
}

std::wstring Lines(std::initializer_list<const wchar_t*> lines)
{
    std::wstring text;
    for (const wchar_t* line : lines)
        text += std::wstring(line) + L"\r\n";
    return text;
}

// The control of the form that has the keyboard: the combo box itself for its edit.
HWND FocusedControl(HWND form)
{
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &gui) || !gui.hwndFocus)
        return nullptr;
    HWND control = gui.hwndFocus;
    while (control && GetParent(control) != form)
        control = GetParent(control);
    return control;
}

void PressTab(HWND form)
{
    const HWND focus = [&] {
        GUITHREADINFO gui{};
        gui.cbSize = sizeof gui;
        GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &gui);
        return gui.hwndFocus;
    }();
    PostMessageW(focus, WM_KEYDOWN, VK_TAB, 0x000F0001);
    PostMessageW(focus, WM_KEYUP, VK_TAB, 0xC00F0001);
    Sleep(100);
}

// The form's font, Tahoma of 11 pixels at 96 dpi, made as the console makes it for this screen.
HFONT FormFont()
{
    static const HFONT font = CreateFontW(-Scaled(11), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                          DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                          DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
    return font;
}

// The text a window of the console shows, as its dark pixels.
Picture TextShownIn(HWND window, const RECT& part)
{
    return InkOf(Shown(window), part);
}

// The text as the form's font draws it, as its dark pixels.
Picture TextInFormFont(const std::wstring& text)
{
    const Picture drawn = Drawn(text, FormFont());
    return InkOf(drawn, RECT{0, 0, drawn.width, drawn.height});
}

// The texts of the tips that the console's tool tips give each window of the control. The
// tool tips answer in the console's memory, so the questions are put there.
std::vector<std::pair<HWND, std::wstring>> TipsOf(HWND control)
{
    std::vector<std::pair<HWND, std::wstring>> tips;
    DWORD console = 0;
    GetWindowThreadProcessId(control, &console);
    const HANDLE process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, console);
    if (!process)
        return tips;
    constexpr std::size_t TextRoom = 1024;
    struct Question {
        TOOLINFOW tool;
        wchar_t text[TextRoom];
    };
    auto* remote = static_cast<Question*>(
        VirtualAllocEx(process, nullptr, sizeof(Question), MEM_COMMIT, PAGE_READWRITE));
    for (HWND tip = FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr); tip && remote;
         tip = FindWindowExW(nullptr, tip, TOOLTIPS_CLASSW, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(tip, &owner);
        if (owner != console)
            continue;
        const auto tools = static_cast<int>(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0));
        for (int i = 0; i < tools; ++i) {
            Question question{};
            question.tool.cbSize = TTTOOLINFOW_V2_SIZE;
            question.tool.lpszText = remote->text;
            WriteProcessMemory(process, remote, &question, sizeof question, nullptr);
            SendMessageW(tip, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(&remote->tool));
            SendMessageW(tip, TTM_GETTEXTW, TextRoom, reinterpret_cast<LPARAM>(&remote->tool));
            ReadProcessMemory(process, remote, &question, sizeof question, nullptr);
            const auto window = reinterpret_cast<HWND>(question.tool.uId);
            if (window == control || GetParent(window) == control)
                tips.emplace_back(window,
                                  std::wstring(question.text, wcsnlen(question.text, TextRoom)));
        }
    }
    if (remote)
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return tips;
}

// The port list, the keyboard elsewhere, shows the name by `shown`, its start and its end, and
// its hint, the tip of the box and of its edit, is the whole name; the list's text stays whole.
void ExpectPortNameShown(HWND ports, const std::wstring& name, const std::wstring& shown)
{
    const HWND edit = FindWindowExW(ports, nullptr, L"Edit", nullptr);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(TextOf(ports), name);
    RECT client{};
    GetClientRect(edit, &client);
    EXPECT_EQ(TextShownIn(edit, client), TextInFormFont(shown));
    EXPECT_EQ(TipsOf(ports),
              (std::vector<std::pair<HWND, std::wstring>>{{ports, name}, {edit, name}}));
}

// The console started, with its window up.
class ConsoleUnderWine : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(console.started);
        form = console.WaitForWindow(nullptr, Caption);
        ASSERT_NE(form, nullptr);
    }

    Console console;
    HWND form = nullptr;
};

// At start the keyboard is on the address list; Tab visits the controls in tab order, not
// in their places, and comes round.
TEST_F(ConsoleUnderWine, TabVisitsTheControlsInTabOrder)
{
    const wchar_t* const order[] = {L"ComboBox1", L"Edit1",   L"Edit2",     L"Button3",
                                    L"Button1",   L"Button2", L"Button4",   L"Button6",
                                    L"Memo1",     L"Memo2",   L"ComboBox2", L"ComboBox1"};
    for (const wchar_t* stop : order) {
        const HWND control = ControlNamed(form, stop);
        ASSERT_NE(control, nullptr) << Narrow(stop);
        for (DWORD waited = 0; FocusedControl(form) != control && waited < 1000; waited += 20)
            Sleep(20);
        EXPECT_EQ(FocusedControl(form), control) << Narrow(stop);
        PressTab(form);
    }
    EXPECT_EQ(console.Close(form), 0);
}

// Run at another screen dpi than 96: the window and its controls grow by it.
TEST_F(ConsoleUnderWine, WindowScalesWithTheScreensDpi)
{
    ASSERT_NE(Scaled(96), 96) << "the screen is at 96 dpi";
    ExpectTheFormsWindow(form);
    EXPECT_EQ(console.Close(form), 0);
}

// The address list's 42 pixels show each address whole, as the form's font draws it; run at
// 96 dpi and at 150 %.
TEST_F(ConsoleUnderWine, AddressListShowsEveryAddressWhole)
{
    const HWND addresses = ControlNamed(form, L"ComboBox1");
    ASSERT_NE(addresses, nullptr);
    // The keyboard goes to the list, the first control, once the window is active; a Tab then
    // takes it on, and the list is no longer drawn chosen.
    for (DWORD waited = 0; FocusedControl(form) != addresses && waited < WindowWaitMs; waited += 20)
        Sleep(20);
    PressTab(form);
    for (DWORD waited = 0; FocusedControl(form) == addresses && waited < WindowWaitMs; waited += 20)
        Sleep(20);
    ASSERT_NE(FocusedControl(form), addresses);
    RECT client{};
    GetClientRect(addresses, &client);
    // Inside the box's frame, left of its button, which is as wide as a scroll bar's at the
    // screen's dpi. The box is another program's, whose parts it tells only to itself.
    const int button = GetSystemMetricsForDpi(SM_CXVSCROLL, static_cast<UINT>(Scaled(96)));
    const RECT text{Scaled(2), Scaled(2), client.right - Scaled(2) - button,
                    client.bottom - Scaled(2)};
    for (const int address : {1, 80, 120, 247}) {
        SendMessageW(addresses, CB_SETCURSEL, static_cast<WPARAM>(address - 1), 0);
        EXPECT_EQ(TextShownIn(addresses, text), TextInFormFont(std::to_wstring(address)))
            << address;
    }
    EXPECT_EQ(console.Close(form), 0);
}

// The source on COM1 stays silent once, moves 12.34 kV a step through a 2 MOhm load, and
// trips above 10 mA.
TEST_F(ConsoleUnderWine, WindowAsTheFormSetsItAndItsActionsOnTheLine)
{
    ExpectTheFormsWindow(form);

    const HWND status = ControlNamed(form, L"Label4");
    const HWND voltage = ControlNamed(form, L"Edit1");
    const HWND current = ControlNamed(form, L"Edit2");
    const HWND requests = ControlNamed(form, L"Memo1");
    const HWND replies = ControlNamed(form, L"Memo2");

    Press(form, L"Button6"); // Проверка связи, to a silent source
    EXPECT_EQ(TextOf(status), L"нет связи");
    EXPECT_EQ(TextOf(requests), Lines({L"0x50", L"0x6B", L"0x0", L"0x52"}));
    EXPECT_EQ(TextOf(replies),
              Lines({L"0x0", L"0x0", L"0x0", L"0x0", L"0x0", L"0x0", L"0x0", L"0x0"}));

    Press(form, L"Button1"); // Пуск
    EXPECT_EQ(TextOf(status), L"в сети");
    Press(form, L"Button3"); // ВВЕРХ
    Press(form, L"Button6"); // Проверка связи
    EXPECT_EQ(TextOf(status), L"в сети");
    EXPECT_EQ(TextOf(voltage), L"12.340 кВ");
    EXPECT_EQ(TextOf(current), L"6.170 мА");

    Press(form, L"Button3"); // ВВЕРХ past the limit: the output trips
    Press(form, L"Button1"); // Пуск
    EXPECT_EQ(TextOf(status), L"авария");
    EXPECT_EQ(TextOf(requests), Lines({L"0x50", L"0x64", L"0x0", L"0xCB"}));

    EXPECT_EQ(console.Close(form), 0);
}

// The list a combo box has dropped down: a window of its own, of the system's list class.
HWND DroppedList()
{
    HWND found = nullptr;
    EnumWindows(
        [](HWND window, LPARAM result) -> BOOL {
            wchar_t windowClass[32] = {};
            GetClassNameW(window, windowClass, 32);
            if (lstrcmpiW(windowClass, L"ComboLBox") != 0 || !IsWindowVisible(window))
                return TRUE;
            *reinterpret_cast<HWND*>(result) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// A box of the console with that caption, answered; false if none came. `text` gets its text;
// `frame`, when given, where it stood on the screen, and `icon` whether it showed one.
bool AnswerBox(Console& console, const wchar_t* caption, std::wstring& text, RECT* frame = nullptr,
               bool* icon = nullptr)
{
    const HWND box = console.WaitForWindow(L"#32770", caption);
    if (!box)
        return false;
    if (icon) {
        *icon = false;
        for (const Control& control : ControlsOf(box))
            if (lstrcmpiW(control.windowClass.c_str(), L"Static") == 0 &&
                (GetWindowLongW(control.hwnd, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
                *icon = true;
    }
    if (frame)
        GetWindowRect(box, frame);
    // The box may be up a moment before its text is in it.
    HWND ok = nullptr;
    for (DWORD waited = 0; text.empty() && waited < WindowWaitMs; waited += 20) {
        for (const Control& control : ControlsOf(box)) {
            if (lstrcmpiW(control.windowClass.c_str(), L"Static") == 0 && text.empty())
                text = TextOf(control.hwnd);
            if (lstrcmpiW(control.windowClass.c_str(), L"Button") == 0)
                ok = control.hwnd;
        }
        if (text.empty())
            Sleep(20);
    }
    if (!ok)
        return false;
    PostMessageW(ok, BM_CLICK, 0, 0);
    for (DWORD waited = 0; waited < WindowWaitMs && IsWindow(box); waited += 20)
        Sleep(20);
    return true;
}

// The warning box that one change of the port list brings up, answered; false if none came.
bool AnswerWarning(Console& console, std::wstring& text, RECT* frame = nullptr)
{
    return AnswerBox(console, L"Внимание!", text, frame);
}

// Whether another box comes within a while: none must, after one change.
bool NoFurtherWarning()
{
    Sleep(300);
    return FindWindowW(L"#32770", L"Внимание!") == nullptr;
}

// The lists drop down with eight rows, and each change of the port list's text, chosen or
// typed, opens the port once: COM3 and COM4 name no port under Wine here.
TEST_F(ConsoleUnderWine, PortListDropsEightRowsAndOpensOncePerChange)
{
    const HWND addresses = ControlNamed(form, L"ComboBox1");
    const HWND ports = ControlNamed(form, L"ComboBox2");
    ASSERT_NE(addresses, nullptr);
    ASSERT_NE(ports, nullptr);

    for (const HWND list : {addresses, ports}) {
        SendMessageW(list, CB_SHOWDROPDOWN, TRUE, 0);
        const HWND dropped = DroppedList();
        ASSERT_NE(dropped, nullptr);
        RECT shown{};
        GetClientRect(dropped, &shown);
        const auto rowHeight = SendMessageW(dropped, LB_GETITEMHEIGHT, 0, 0);
        ASSERT_GT(rowHeight, 0);
        EXPECT_EQ(shown.bottom / rowHeight, 8);
        EXPECT_TRUE(GetWindowLongW(dropped, GWL_STYLE) & WS_VSCROLL);
        SendMessageW(list, CB_SHOWDROPDOWN, FALSE, 0);
    }

    // Chosen from the list, as the list tells its form.
    SendMessageW(ports, CB_SETCURSEL, 2, 0);
    PostMessageW(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(ports), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(ports));
    std::wstring chosen;
    ASSERT_TRUE(AnswerWarning(console, chosen));
    EXPECT_NE(chosen.find(L"«\\\\.\\COM3»: нет такого устройства"), std::wstring::npos)
        << Narrow(chosen);
    EXPECT_TRUE(NoFurtherWarning());

    // Typed: "COM" and then "4", which the list completes to its item.
    const HWND edit = FindWindowExW(ports, nullptr, L"Edit", nullptr);
    ASSERT_NE(edit, nullptr);
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"COM"));
    SendMessageW(edit, EM_SETSEL, 3, 3);
    PostMessageW(edit, WM_CHAR, L'4', 0);
    std::wstring typed;
    ASSERT_TRUE(AnswerWarning(console, typed));
    EXPECT_NE(typed.find(L"«\\\\.\\COM4»: нет такого устройства"), std::wstring::npos)
        << Narrow(typed);
    EXPECT_TRUE(NoFurtherWarning());
    EXPECT_EQ(TextOf(ports), L"COM4");

    EXPECT_EQ(console.Close(form), 0);
}

// A name far too long for any screen, typed or pasted by mistake: the box still fits the
// screen of 1024 by 768 pixels, with the name shortened in its middle.
TEST_F(ConsoleUnderWine, PortListNameTooLongForTheScreenIsShownShortened)
{
    const HWND ports = ControlNamed(form, L"ComboBox2");
    ASSERT_NE(ports, nullptr);
    const HWND edit = FindWindowExW(ports, nullptr, L"Edit", nullptr);
    ASSERT_NE(edit, nullptr);
    const std::wstring name = std::wstring(10000, L'W') + L"-port0";
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.substr(1).c_str()));
    SendMessageW(edit, EM_SETSEL, 0, 0);
    PostMessageW(edit, WM_CHAR, L'W', 0);
    std::wstring text;
    RECT frame{};
    ASSERT_TRUE(AnswerWarning(console, text, &frame));
    EXPECT_NE(text.find(L"«WWW"), std::wstring::npos) << Narrow(text);
    EXPECT_NE(text.find(L"WWW…WWW"), std::wstring::npos) << Narrow(text);
    EXPECT_NE(text.find(L"W-port0»: "), std::wstring::npos) << Narrow(text);
    EXPECT_GE(frame.left, 0);
    EXPECT_GE(frame.top, 0);
    EXPECT_LE(frame.right, 1024);
    EXPECT_LE(frame.bottom, 768);
    EXPECT_EQ(console.Close(form), 0);
}

// The file's content, byte for byte.
std::string ContentOf(const std::wstring& path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string content(4096, '\0');
    DWORD read = 0;
    ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &read, nullptr);
    CloseHandle(file);
    content.resize(read);
    return content;
}

// A file's path pasted into the port list: refused as no port, and the presses that follow
// write nothing into the file.
TEST_F(ConsoleUnderWine, PortListRefusesAFilePastedAsItsPort)
{
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path =
        std::wstring(folder) + L"lort-notes-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    const std::string content = "lab notes: 12 kV at 10:40\r\n";
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_TRUE(CopyToClipboard(path));

    const HWND ports = ControlNamed(form, L"ComboBox2");
    ASSERT_NE(ports, nullptr);
    const HWND edit = FindWindowExW(ports, nullptr, L"Edit", nullptr);
    ASSERT_NE(edit, nullptr);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    PostMessageW(edit, WM_PASTE, 0, 0);
    std::wstring refused;
    ASSERT_TRUE(AnswerWarning(console, refused));
    EXPECT_NE(refused.find(L"«" + path + L"»: это не последовательный порт"), std::wstring::npos)
        << Narrow(refused);
    EXPECT_TRUE(NoFurtherWarning());
    EXPECT_EQ(TextOf(ports), path);

    Press(form, L"Button6"); // Проверка связи
    Press(form, L"Button1"); // Пуск
    EXPECT_EQ(TextOf(ControlNamed(form, L"Label4")), L"нет связи");
    EXPECT_EQ(ContentOf(path), content);

    EXPECT_EQ(console.Close(form), 0);
    DeleteFileW(path.c_str());
}

// COM1 names a folder here, which no program can open as a port.
TEST(ConsoleStartUnderWine, WarningBeforeTheWindowWhenCom1IsNotThere)
{
    Console console;
    ASSERT_TRUE(console.started);
    ASSERT_NE(console.WaitForWindow(L"#32770", L"Внимание!"), nullptr);
    const HWND form = FindWindowW(nullptr, Caption);
    EXPECT_TRUE(form == nullptr || !IsWindowVisible(form));

    std::wstring text;
    ASSERT_TRUE(AnswerWarning(console, text));
    EXPECT_EQ(text.rfind(L"     COM порт недоступен!\n", 0), 0u) << Narrow(text);
    EXPECT_NE(text.find(L"«\\\\.\\COM1»: это не последовательный порт"), std::wstring::npos)
        << Narrow(text);

    const HWND shown = console.WaitForWindow(nullptr, Caption);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(console.Close(shown), 0);
}

// Sends the keys to the window one at a time, at a brisk pace of typing.
void TypeSlowly(HWND window, const std::wstring& keys)
{
    for (const wchar_t key : keys) {
        PostMessageW(window, WM_CHAR, key, 0);
        Sleep(120);
    }
}

// The pause after which a typed port name counts as finished, and a while longer.
constexpr DWORD PastThePauseMs = PortNamePauseMs + 500;

// A name typed key by key opens once, when it is finished: none of its beginnings, each of
// which names no port, is tried, so no box comes while it is typed and no key is lost.
TEST_F(ConsoleUnderWine, PortListOpensATypedNameOnceItIsFinished)
{
    PseudoTerminal device;
    const std::wstring name = L"\\\\.\\" + WidenUtf8(device.PortName());
    const HWND ports = ControlNamed(form, L"ComboBox2");
    ASSERT_NE(ports, nullptr);
    const HWND edit = FindWindowExW(ports, nullptr, L"Edit", nullptr);
    ASSERT_NE(edit, nullptr);
    SendMessageW(edit, EM_SETSEL, 0, -1);

    TypeSlowly(edit, name);
    EXPECT_EQ(FindWindowW(L"#32770", L"Внимание!"), nullptr);
    Sleep(PastThePauseMs);
    EXPECT_EQ(FindWindowW(L"#32770", L"Внимание!"), nullptr);
    EXPECT_EQ(TextOf(ports), name);

    Press(form, L"Button6"); // Проверка связи
    EXPECT_EQ(device.Receive(4), (Bytes{0x50, 0x6B, 0x00, 0x52}));
    EXPECT_EQ(console.Close(form), 0);
}

// The character that Ctrl+V makes, on which an edit pastes.
constexpr wchar_t CtrlV = 0x16;

// Sends the character to the window from a thread of its own, and answers the warning box that
// comes up while the window handles it: returns whether one did, its text in `text`.
bool WarningWhileHandled(Console& console, HWND window, wchar_t key, std::wstring& text)
{
    std::atomic<bool> handled = false;
    std::thread sending([&] {
        SendMessageW(window, WM_CHAR, key, 0);
        handled = true;
    });
    bool during = false;
    for (DWORD waited = 0; !handled && !during && waited < WindowWaitMs; waited += 20) {
        const HWND box = FindWindowW(L"#32770", L"Внимание!");
        during = box && IsWindowVisible(box);
        if (!during)
            Sleep(20);
    }
    if (during)
        during = AnswerWarning(console, text);
    sending.join();
    return during;
}

// A name pasted over the list's text is finished, whatever text the paste leaves: another name,
// then one character changed, a suffix of the text, a prefix of it. Each is tried at once,
// while the paste is handled, with its one box, as these names open nothing, and not again
// after the pause.
TEST_F(ConsoleUnderWine, PortListTriesAPastedNameAtOnce)
{
    const HWND ports = ControlNamed(form, L"ComboBox2");
    ASSERT_NE(ports, nullptr);
    const HWND edit = FindWindowExW(ports, nullptr, L"Edit", nullptr);
    ASSERT_NE(edit, nullptr);
    // Each over the one before, which the list has shown.
    const std::wstring pastes[] = {L"\\\\.\\no-such-port1", L"\\\\.\\no-such-port2",
                                   L"no-such-port2", L"no-such-port"};
    std::wstring before = L"COM1";
    for (const std::wstring& pasted : pastes) {
        SCOPED_TRACE(Narrow(before + L" -> " + pasted));
        ASSERT_EQ(TextOf(ports), before);
        SendMessageW(edit, EM_SETSEL, 0, -1);
        ASSERT_TRUE(CopyToClipboard(pasted));

        std::wstring refused;
        EXPECT_TRUE(WarningWhileHandled(console, edit, CtrlV, refused));
        EXPECT_NE(refused.find(L"«" + pasted + L"»: "), std::wstring::npos) << Narrow(refused);
        EXPECT_EQ(TextOf(ports), pasted);
        Sleep(PastThePauseMs);
        EXPECT_EQ(FindWindowW(L"#32770", L"Внимание!"), nullptr);
        before = pasted;
    }
    EXPECT_EQ(console.Close(form), 0);
}

// Clearing the list's text by selecting it all and Backspace is typing: the empty name is tried
// only after the pause, with its one box.
TEST_F(ConsoleUnderWine, PortListTriesAClearedNameAfterThePause)
{
    const HWND ports = ControlNamed(form, L"ComboBox2");
    ASSERT_NE(ports, nullptr);
    const HWND edit = FindWindowExW(ports, nullptr, L"Edit", nullptr);
    ASSERT_NE(edit, nullptr);
    // As Ctrl+A selects it on Windows; Wine's edit takes no Ctrl+A.
    SendMessageW(edit, EM_SETSEL, 0, -1);

    std::wstring refused;
    EXPECT_FALSE(WarningWhileHandled(console, edit, VK_BACK, refused));
    EXPECT_EQ(TextOf(ports), L"");
    EXPECT_EQ(FindWindowW(L"#32770", L"Внимание!"), nullptr);
    ASSERT_TRUE(AnswerWarning(console, refused));
    EXPECT_EQ(refused.rfind(L"     COM порт недоступен!\n", 0), 0u) << Narrow(refused);
    EXPECT_TRUE(NoFurtherWarning());
    EXPECT_EQ(console.Close(form), 0);
}

// What the read-outs and the logs show is what the console wrote there: keys, a paste, a cut
// and Delete change nothing.
TEST_F(ConsoleUnderWine, ReadoutsAndLogsTakeNoTyping)
{
    for (const wchar_t* name : {L"Edit1", L"Edit2", L"Memo1", L"Memo2"}) {
        const HWND control = ControlNamed(form, name);
        ASSERT_NE(control, nullptr);
        const std::wstring shown = TextOf(control);
        ASSERT_TRUE(CopyToClipboard(L"99.999"));
        SendMessageW(control, EM_SETSEL, 0, -1);
        for (const wchar_t key : std::wstring(L"12.5\b"))
            SendMessageW(control, WM_CHAR, key, 0);
        SendMessageW(control, WM_KEYDOWN, VK_DELETE, 0x01530001);
        SendMessageW(control, WM_PASTE, 0, 0);
        SendMessageW(control, WM_CUT, 0, 0);
        EXPECT_EQ(TextOf(control), shown) << Narrow(name);
    }
    EXPECT_EQ(console.Close(form), 0);
}

int Distance(COLORREF a, COLORREF b)
{
    const int red = GetRValue(a) - GetRValue(b);
    const int green = GetGValue(a) - GetGValue(b);
    const int blue = GetBValue(a) - GetBValue(b);
    return red * red + green * green + blue * blue;
}

// The darkest colour inside the control's frame: the colour its text is drawn in.
COLORREF TextColourOf(HWND control)
{
    COLORREF darkest = RGB(255, 255, 255);
    const auto grey = [](COLORREF c) {
        return GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11;
    };
    for (const COLORREF color : Shown(control).pixels)
        if (grey(color) < grey(darkest))
            darkest = color;
    return darkest;
}

// The colour the control's text is drawn in, whatever its hue: of its pixels, the one
// farthest from the most frequent, the background.
COLORREF InkColourOf(HWND control)
{
    std::map<COLORREF, int> counts;
    for (const COLORREF color : Shown(control).pixels)
        ++counts[color];
    if (counts.empty())
        return CLR_INVALID;
    const COLORREF background =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    COLORREF ink = background;
    for (const auto& [color, count] : counts)
        if (Distance(color, background) > Distance(ink, background))
            ink = color;
    return ink;
}

// Which of `colors` lies nearest to `color`, by its index.
std::size_t NearestOf(COLORREF color, const std::vector<COLORREF>& colors)
{
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < colors.size(); ++i)
        if (Distance(color, colors[i]) < Distance(color, colors[nearest]))
            nearest = i;
    return nearest;
}

// Chooses an item of a list as the operator does. The list's notification is posted: what it
// brings about may hold a box up.
void Choose(HWND form, HWND list, int item)
{
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    PostMessageW(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
}

// The read-outs are drawn as current only after a press whose reply brought readings; after any
// other press and after a change of port, in the grey of disabled text. The status word is
// drawn in the colour of text, the alarm in red, and in grey after a change of port; the reply
// log as current only when every byte it shows came. The source on COM1 has tripped in the
// test before.
TEST_F(ConsoleUnderWine, ReadoutsStatusAndReplyLogLookAsCurrentAsTheyAre)
{
    const HWND voltage = ControlNamed(form, L"Edit1");
    const HWND current = ControlNamed(form, L"Edit2");
    const HWND status = ControlNamed(form, L"Label4");
    const HWND replies = ControlNamed(form, L"Memo2");
    const HWND addresses = ControlNamed(form, L"ComboBox1");
    ASSERT_TRUE(voltage && current && status && replies && addresses);
    enum Word { Text, Grey, Red };
    const std::vector<COLORREF> colours = {GetSysColor(COLOR_WINDOWTEXT),
                                           GetSysColor(COLOR_GRAYTEXT), RGB(255, 0, 0)};
    const auto expectLook = [&](bool drawnCurrent, const char* after) {
        const COLORREF text = colours[drawnCurrent ? Text : Grey];
        EXPECT_EQ(TextColourOf(voltage), text) << after;
        EXPECT_EQ(TextColourOf(current), text) << after;
    };
    ASSERT_NE(colours[Text], colours[Grey]);
    expectLook(false, "start");
    EXPECT_EQ(NearestOf(InkColourOf(status), colours), Grey) << "start";

    struct LookCase {
        const char* name;
        const wchar_t* button;
        int addressItem; // 79 is the source's address, 80, and 80 is 81, where none answers
        bool current;
        Word status;
        bool replyWhole;
    };
    const LookCase presses[] = {
        {"CheckPassed", L"Button6", 79, true, Text, true},
        {"StartAlarm", L"Button1", 79, false, Red, true},
        {"DownPassed", L"Button4", 79, true, Text, true},
        {"Stop", L"Button2", 79, false, Text, true},
        {"UpPassed", L"Button3", 79, true, Text, true},
        {"CheckLost", L"Button6", 80, false, Text, false},
        {"StartLost", L"Button1", 80, false, Text, false},
        {"CheckPassedAgain", L"Button6", 79, true, Text, true},
    };
    for (const LookCase& press : presses) {
        Choose(form, addresses, press.addressItem);
        Press(form, press.button);
        expectLook(press.current, press.name);
        EXPECT_EQ(NearestOf(InkColourOf(status), colours), press.status) << press.name;
        EXPECT_EQ(NearestOf(InkColourOf(replies), {colours[Text], colours[Grey]}),
                  press.replyWhole ? Text : Grey)
            << press.name;
    }

    Choose(form, ControlNamed(form, L"ComboBox2"), 2); // COM3, which names no port here
    std::wstring refused;
    ASSERT_TRUE(AnswerWarning(console, refused));
    expectLook(false, "a change of port");
    EXPECT_EQ(NearestOf(InkColourOf(status), colours), Grey) << "a change of port";
    EXPECT_EQ(console.Close(form), 0);
}

// Started with a port named, the console opens it in place of COM1, with no box; typing COM12
// then never opens COM1, which is absent here and would bring a box.
TEST(ConsoleStartUnderWine, NamedPortOpensAtStartAndTypingCom12NeverOpensCom1)
{
    PseudoTerminal device;
    Console console(L"--port " + WidenUtf8(device.PortName()));
    ASSERT_TRUE(console.started);
    const HWND form = console.WaitForWindow(nullptr, Caption);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(FindWindowW(L"#32770", L"Внимание!"), nullptr);
    const HWND ports = ControlNamed(form, L"ComboBox2");
    ASSERT_NE(ports, nullptr);
    EXPECT_EQ(TextOf(ports), WidenUtf8(device.PortName()));
    Press(form, L"Button6"); // Проверка связи
    EXPECT_EQ(device.Receive(4), (Bytes{0x50, 0x6B, 0x00, 0x52}));

    const HWND edit = FindWindowExW(ports, nullptr, L"Edit", nullptr);
    ASSERT_NE(edit, nullptr);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    TypeSlowly(edit, L"COM12");
    PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    PostMessageW(edit, WM_KEYUP, VK_RETURN, 0xC01C0001);
    std::wstring refused;
    ASSERT_TRUE(AnswerWarning(console, refused));
    EXPECT_NE(refused.find(L"«\\\\.\\COM12»: нет такого устройства"), std::wstring::npos)
        << Narrow(refused);
    EXPECT_TRUE(NoFurtherWarning());
    EXPECT_EQ(console.Close(form), 0);
}

// A command line the console cannot take is refused in a box of the program's, with the stop
// icon, before any window or port; the exit status is 64.
TEST(ConsoleStartUnderWine, RefusedCommandLineIsShownInABox)
{
    Console console(L"--bogus");
    ASSERT_TRUE(console.started);
    std::wstring text;
    bool icon = false;
    ASSERT_TRUE(AnswerBox(console, L"Lort-console", text, nullptr, &icon));
    EXPECT_EQ(text, L"lort-console: unknown option '--bogus'; try --help\n");
    EXPECT_TRUE(icon);
    EXPECT_EQ(console.ExitCode(), 64);
    EXPECT_EQ(FindWindowW(nullptr, Caption), nullptr);
}

// A port of loopback that tests/windows/network_line_test.sh gives in the variable, as a
// network port name of that scheme; nothing if it gives none.
std::wstring LoopbackName(const wchar_t* scheme, const wchar_t* variable)
{
    wchar_t port[16] = {};
    if (GetEnvironmentVariableW(variable, port, 16) == 0)
        return {};
    return std::wstring(scheme) + L"://127.0.0.1:" + port;
}

// Types a name into the port list, its last key as a key and the rest at once, and finishes it
// with Return; returns as soon as the keys are on their way.
void StartTypingPortName(HWND ports, const std::wstring& name)
{
    const HWND edit = FindWindowExW(ports, nullptr, L"Edit", nullptr);
    ASSERT_NE(edit, nullptr);
    const std::wstring start = name.substr(0, name.size() - 1);
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(start.c_str()));
    SendMessageW(edit, EM_SETSEL, start.size(), start.size());
    PostMessageW(edit, WM_CHAR, name.back(), 0);
    PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    PostMessageW(edit, WM_KEYUP, VK_RETURN, 0xC01C0001);
}

// The same, returning once the console has opened the name, or refused it with its box up.
void TypePortName(HWND form, HWND ports, const std::wstring& name)
{
    StartTypingPortName(ports, name);
    // Past the pause that finishes a name too, the keys have been taken; a message sent then
    // is answered only once what they started is over.
    Sleep(PastThePauseMs);
    SendMessageW(form, WM_NULL, 0, 0);
}

// A long name tried in the port list, which opens nothing here: the list shows its start and
// its end, its hint the whole name.
TEST_F(ConsoleUnderWine, PortListShowsATriedNameByItsStartAndEndAndWholeInItsHint)
{
    const HWND ports = ControlNamed(form, L"ComboBox2");
    ASSERT_NE(ports, nullptr);
    const std::wstring name = L"\\\\.\\FTDIBUS#VID_0403+PID_6001+A50285BIA#0000";
    TypePortName(form, ports, name);
    std::wstring refused;
    ASSERT_TRUE(AnswerWarning(console, refused));
    PressTab(form);
    ExpectPortNameShown(ports, name, L"\\…000");
    EXPECT_EQ(console.Close(form), 0);
}

// The virtual source behind ser2net, reached through its raw accepter, named at start, and its
// RFC 2217 accepter, typed; lort.exe has left the source on at 12.34 kV through 2 MOhm. Between
// them a port where nobody listens, refused with its reason, after which no port is open: the
// readings that follow came through the RFC 2217 accepter.
TEST(ConsoleOnTheNetwork, ReachesTheSourceThroughSer2netAndNamesARefusal)
{
    const std::wstring raw = LoopbackName(L"socket", L"LORT_RAW_PORT");
    const std::wstring rfc2217 = LoopbackName(L"rfc2217", L"LORT_RFC2217_PORT");
    const std::wstring refused = LoopbackName(L"rfc2217", L"LORT_REFUSED_PORT");
    ASSERT_FALSE(raw.empty() || rfc2217.empty() || refused.empty())
        << "run by tests/windows/network_line_test.sh";

    Console console(L"--port " + raw);
    ASSERT_TRUE(console.started);
    const HWND form = console.WaitForWindow(nullptr, Caption);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(FindWindowW(L"#32770", L"Внимание!"), nullptr);
    const HWND ports = ControlNamed(form, L"ComboBox2");
    const HWND status = ControlNamed(form, L"Label4");
    const HWND voltage = ControlNamed(form, L"Edit1");
    const HWND current = ControlNamed(form, L"Edit2");
    ASSERT_TRUE(ports && status && voltage && current);

    Press(form, L"Button6"); // Проверка связи
    EXPECT_EQ(TextOf(status), L"в сети");
    EXPECT_EQ(TextOf(voltage), L"12.340 кВ");
    EXPECT_EQ(TextOf(current), L"6.170 мА");

    TypePortName(form, ports, refused);
    std::wstring refusal;
    ASSERT_TRUE(AnswerWarning(console, refusal));
    EXPECT_EQ(refusal, L"     COM порт недоступен!\n«" + refused + L"»: на этом порту нет сервера")
        << Narrow(refusal);
    EXPECT_TRUE(NoFurtherWarning());
    // The 57 pixels hold the scheme's first letter and the port's last three digits.
    PressTab(form);
    ExpectPortNameShown(ports, refused, L"r…" + refused.substr(refused.size() - 3));

    TypePortName(form, ports, rfc2217);
    EXPECT_TRUE(NoFurtherWarning());
    PressTab(form);
    ExpectPortNameShown(ports, rfc2217, L"r…" + rfc2217.substr(rfc2217.size() - 3));
    Press(form, L"Button3"); // ВВЕРХ
    Press(form, L"Button6"); // Проверка связи
    EXPECT_EQ(TextOf(status), L"в сети");
    EXPECT_EQ(TextOf(voltage), L"24.680 кВ");
    EXPECT_EQ(TextOf(current), L"12.340 мА");

    EXPECT_EQ(console.Close(form), 0);
}

// A server that answers only 1.5 s after it takes the connection, as one far away or busy
// does: the operator clicks ВВЕРХ three times while the window waits for it, and nothing
// happens. None of the clicks runs once the line is open, so the source has not stepped; the
// press made after steps it once.
TEST(ConsoleOnTheNetwork, ClicksWhileConnectingAreNotReplayed)
{
    const std::wstring raw = LoopbackName(L"socket", L"LORT_RAW_PORT");
    const std::wstring slow = LoopbackName(L"rfc2217", L"LORT_SLOW_PORT");
    ASSERT_FALSE(raw.empty() || slow.empty()) << "run by tests/windows/network_line_test.sh";

    Console console(L"--port " + raw);
    ASSERT_TRUE(console.started);
    const HWND form = console.WaitForWindow(nullptr, Caption);
    ASSERT_NE(form, nullptr);
    const HWND ports = ControlNamed(form, L"ComboBox2");
    const HWND up = ControlNamed(form, L"Button3");
    const HWND voltage = ControlNamed(form, L"Edit1");
    ASSERT_TRUE(ports && up && voltage);
    Press(form, L"Button6"); // Проверка связи
    const std::wstring before = TextOf(voltage);

    StartTypingPortName(ports, slow);
    Sleep(300);
    for (int click = 0; click < 3; ++click) {
        PostMessageW(up, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
        PostMessageW(up, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    }
    // Answered once the connection and what came after it are over.
    SendMessageW(form, WM_NULL, 0, 0);
    EXPECT_TRUE(NoFurtherWarning());
    EXPECT_EQ(TextOf(ports), slow);

    Press(form, L"Button6");
    EXPECT_EQ(TextOf(voltage), before);
    Press(form, L"Button3");
    EXPECT_NE(TextOf(voltage), before);
    EXPECT_EQ(console.Close(form), 0);
}

} // namespace
