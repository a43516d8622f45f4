// The forms layer on Win32 controls, in this process under Wine: what escapes an event handler
// on its way from a window message, and a form that moves to a monitor of another dpi.
#include "platform/forms/forms.h"
#include "sysutils/wide_text.h"
#include "tests/windows/window_helpers.h"

#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <windows.h>
// <windows.h> makes MessageBox a macro for MessageBoxW; the framework's method keeps its name.
#undef MessageBox

#include <commctrl.h> // after <windows.h>, whose types it takes

namespace
{

std::wstring TextOf(HWND hwnd)
{
    wchar_t text[512] = {};
    GetWindowTextW(hwnd, text, 512);
    return text;
}

// A top-level window of this process with that class and caption.
HWND FindOwnWindow(const wchar_t* windowClass, const std::wstring& caption)
{
    for (HWND found = FindWindowExW(nullptr, nullptr, windowClass, caption.c_str()); found;
         found = FindWindowExW(nullptr, found, windowClass, caption.c_str())) {
        DWORD process = 0;
        GetWindowThreadProcessId(found, &process);
        if (process == GetCurrentProcessId())
            return found;
    }
    return nullptr;
}

struct MessageBoxSeen {
    std::wstring caption;
    std::vector<std::wstring> texts; // of its static controls that have one
    bool icon = false;
    HWND owner = nullptr;
};

// Waits on another thread for a message box of this process titled `caption`, notes what it
// shows and presses its OK; gives up after five seconds with nothing.
std::future<std::vector<MessageBoxSeen>> CloseMessageBoxes(std::wstring caption, int count)
{
    return std::async(std::launch::async, [caption, count] {
        std::vector<MessageBoxSeen> seen;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (static_cast<int>(seen.size()) < count && std::chrono::steady_clock::now() < giveUp) {
            HWND box = FindOwnWindow(L"#32770", caption);
            if (!box || !IsWindowVisible(box)) {
                Sleep(10);
                continue;
            }
            MessageBoxSeen shown{TextOf(box), {}, false, GetWindow(box, GW_OWNER)};
            for (HWND child = GetWindow(box, GW_CHILD); child;
                 child = GetWindow(child, GW_HWNDNEXT)) {
                wchar_t windowClass[16] = {};
                GetClassNameW(child, windowClass, 16);
                if (lstrcmpiW(windowClass, L"Static") != 0)
                    continue;
                if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
                    shown.icon = true;
                else if (!TextOf(child).empty())
                    shown.texts.push_back(TextOf(child));
            }
            seen.push_back(shown);
            SendMessageW(box, WM_COMMAND, IDOK, 0);
            while (IsWindow(box) && std::chrono::steady_clock::now() < giveUp)
                Sleep(10);
        }
        return seen;
    });
}

constexpr char FormCaption[] = "Форма проверки";

// The program's main form, as the console's is, with its window at hand.
class TestForm : public TForm
{
  public:
    explicit TestForm(TComponent* Owner) : TForm(Owner, "TestForm")
    {
        SetCaption(FormCaption);
        hwnd = FindOwnWindow(L"LortConsoleForm", WidenUtf8(FormCaption));
    }
    HWND hwnd;
};

TestForm* MakeMainForm()
{
    Application->Initialize();
    TestForm* form = nullptr;
    Application->CreateForm(form);
    return form;
}

struct Thrower {
    const char* name;
    std::function<void()> raise;
    std::vector<std::wstring> shown; // the box's texts
};

class EscapingExceptions : public testing::TestWithParam<Thrower>
{
};

// A button pressed by a window message, whose handler throws: the exception stops in the
// forms layer, not in the system's window procedure; a box owned by the form shows it with
// the framework's text, title and stop icon; and the button presses again afterwards.
TEST_P(EscapingExceptions, AreShownAndTheFormGoesOn)
{
    TestForm& form = *MakeMainForm();
    ASSERT_TRUE(form.hwnd);
    auto* button = new TButton(&form, &form, "Button1");
    button->SetCaption("Нажать");
    button->SetBounds(8, 8, 75, 25);
    int presses = 0;
    button->OnClick = [&](TObject*) {
        ++presses;
        GetParam().raise();
    };
    form.Show();
    Application->ProcessMessages();
    HWND buttonWindow = FindWindowExW(form.hwnd, nullptr, L"Button", L"Нажать");
    ASSERT_TRUE(buttonWindow);

    auto boxes = CloseMessageBoxes(WidenUtf8(Application->Title()), 2);
    SendMessageW(buttonWindow, BM_CLICK, 0, 0);
    SendMessageW(buttonWindow, BM_CLICK, 0, 0);
    const std::vector<MessageBoxSeen> seen = boxes.get();

    EXPECT_EQ(presses, 2);
    ASSERT_EQ(seen.size(), 2u);
    for (const MessageBoxSeen& box : seen) {
        EXPECT_EQ(box.texts, GetParam().shown);
        EXPECT_TRUE(box.icon);
        EXPECT_EQ(box.owner, form.hwnd);
    }
}

INSTANTIATE_TEST_SUITE_P(FormsOnWin32, EscapingExceptions,
                         testing::Values(Thrower{"FrameworkException",
                                                 [] { throw Exception("Порт не открыт"); },
                                                 {L"Порт не открыт."}},
                                         Thrower{"StandardException",
                                                 [] { throw std::runtime_error("bad address"); },
                                                 {L"bad address."}},
                                         Thrower{"AnythingElse", [] { throw 7; }, {}}),
                         [](const testing::TestParamInfo<Thrower>& row) {
                             return std::string(row.param.name);
                         });

RECT ClientRectOf(HWND control)
{
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

int FontHeightOf(HWND control)
{
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font,
               &font);
    return font.lfHeight;
}

// What the system sends a per-monitor aware window that has moved to a monitor of that dpi:
// the dpi, and where the window should stand there.
void MoveToMonitorOfDpi(HWND form, int dpi, int fromDpi)
{
    RECT window{};
    GetWindowRect(form, &window);
    RECT suggested{window.left, window.top,
                   window.left + MulDiv(window.right - window.left, dpi, fromDpi),
                   window.top + MulDiv(window.bottom - window.top, dpi, fromDpi)};
    SendMessageW(form, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

// The form's controls stand where the form description puts them, in pixels of the dpi the
// form is at; fonts are made again at that dpi, labels fit their captions in them, and the
// form sizes itself to its controls. Back at the first dpi all is as it was.
TEST(FormsOnWin32, FormMovedToAMonitorOfAnotherDpiIsLaidOutAgain)
{
    TestForm& form = *MakeMainForm();
    ASSERT_TRUE(form.hwnd);
    form.SetFormFont(TFont{"Tahoma", -11});
    auto* label = new TLabel(&form, &form, "Label1");
    label->SetBounds(8, 12, 40, 13);
    label->SetCaption("Напряжение, кВ");
    auto* edit = new TEdit(&form, &form, "Edit1");
    edit->SetBounds(8, 32, 161, 41);
    edit->SetFont(TFont{"Tahoma", -32});
    auto* button = new TButton(&form, &form, "Button1");
    button->SetBounds(176, 40, 89, 25);
    button->SetCaption("Проверка связи");
    form.SetAutoSize(true);
    form.Show();
    Application->ProcessMessages();

    HWND labelWindow = FindWindowExW(form.hwnd, nullptr, L"Static", L"Напряжение, кВ");
    HWND editWindow = FindWindowExW(form.hwnd, nullptr, L"Edit", nullptr);
    HWND buttonWindow = FindWindowExW(form.hwnd, nullptr, L"Button", L"Проверка связи");
    ASSERT_TRUE(labelWindow && editWindow && buttonWindow);
    const int startDpi = MulDiv(FontHeightOf(editWindow), 96, -32);
    const RECT labelAtStart = ClientRectOf(labelWindow);
    RECT clientAtStart{};
    GetClientRect(form.hwnd, &clientAtStart);

    const int dpi = startDpi * 3 / 2;
    MoveToMonitorOfDpi(form.hwnd, dpi, startDpi);
    const auto scaled = [dpi](int pixelsAt96) { return MulDiv(pixelsAt96, dpi, 96); };
    const RECT editRect = ClientRectOf(editWindow);
    const RECT buttonRect = ClientRectOf(buttonWindow);
    EXPECT_EQ(std::vector<LONG>({editRect.left, editRect.top, editRect.right, editRect.bottom}),
              std::vector<LONG>({scaled(8), scaled(32), scaled(8 + 161), scaled(32 + 41)}));
    EXPECT_EQ(
        std::vector<LONG>({buttonRect.left, buttonRect.top, buttonRect.right, buttonRect.bottom}),
        std::vector<LONG>({scaled(176), scaled(40), scaled(176 + 89), scaled(40 + 25)}));
    EXPECT_EQ(FontHeightOf(editWindow), scaled(-32));
    EXPECT_EQ(FontHeightOf(labelWindow), scaled(-11));
    EXPECT_EQ(FontHeightOf(buttonWindow), scaled(-11));
    const RECT labelRect = ClientRectOf(labelWindow);
    EXPECT_EQ(labelRect.left, scaled(8));
    EXPECT_GT(labelRect.bottom - labelRect.top, labelAtStart.bottom - labelAtStart.top);
    EXPECT_GT(labelRect.right - labelRect.left, labelAtStart.right - labelAtStart.left);
    RECT client{};
    GetClientRect(form.hwnd, &client);
    EXPECT_EQ(client.right, buttonRect.right);
    EXPECT_EQ(client.bottom, editRect.bottom);
    // The program still reads the form description's figures.
    EXPECT_EQ(std::vector<int>({button->Left(), button->Top(), button->Width(), button->Height()}),
              std::vector<int>({176, 40, 89, 25}));

    MoveToMonitorOfDpi(form.hwnd, startDpi, dpi);
    const RECT labelAtEnd = ClientRectOf(labelWindow);
    EXPECT_TRUE(EqualRect(&labelAtEnd, &labelAtStart));
    GetClientRect(form.hwnd, &client);
    EXPECT_TRUE(EqualRect(&client, &clientAtStart));
    EXPECT_EQ(FontHeightOf(editWindow), -MulDiv(32, startDpi, 96));
}

// How wide a text is in the control's font.
int TextWidthIn(HWND control, const std::wstring& text)
{
    HDC dc = GetDC(control);
    const HGDIOBJ former =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, former);
    ReleaseDC(control, dc);
    return extent.cx;
}

// The width of the combo box's list as it drops down now.
int DroppedWidth(HWND combo)
{
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    GetComboBoxInfo(combo, &info);
    RECT list{};
    GetWindowRect(info.hwndList, &list);
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    return list.right - list.left;
}

// Serial device names are long and differ at their ends: the list drops down as wide as its
// widest name, and the box keeps the width the form gives it.
TEST(FormsOnWin32, DroppedListIsAsWideAsItsWidestItem)
{
    TestForm& form = *MakeMainForm();
    ASSERT_TRUE(form.hwnd);
    form.SetFormFont(TFont{"Tahoma", -11});
    auto* ports = new TComboBox(&form, &form, "ComboBox2", csDropDown);
    ports->SetBounds(102, 19, 57, 21);
    form.Show();
    Application->ProcessMessages();
    HWND combo = FindWindowExW(form.hwnd, nullptr, L"ComboBox", nullptr);
    ASSERT_TRUE(combo);
    RECT box{};
    GetWindowRect(combo, &box);
    const int boxWidth = box.right - box.left;

    ports->SetItems({"COM1", "COM2"});
    EXPECT_EQ(DroppedWidth(combo), boxWidth); // never narrower than the box

    const std::wstring longest = L"serial/by-id/usb-FTDI_FT232R_A50285BI-port0";
    ports->SetItems({"COM1", "ttyUSB10", "ttyACM10", NarrowToUtf8(longest)});
    EXPECT_GE(DroppedWidth(combo), TextWidthIn(combo, longest) + GetSystemMetrics(SM_CXVSCROLL));
    GetWindowRect(combo, &box);
    EXPECT_EQ(box.right - box.left, boxWidth);
}

// The address list's 42 pixels show each address whole, as its font draws it: at the screen's
// dpi and on a monitor of 150 % of it.
TEST(FormsOnWin32, AddressListShowsEveryAddressWhole)
{
    TestForm& form = *MakeMainForm();
    ASSERT_TRUE(form.hwnd);
    form.SetFormFont(TFont{"Tahoma", -11});
    auto* addresses = new TComboBox(&form, &form, "ComboBox1", csDropDownList);
    addresses->SetBounds(0, 19, 42, 21);
    std::vector<std::string> items;
    for (int n = 1; n <= 247; ++n)
        items.push_back(std::to_string(n));
    addresses->SetItems(items);
    new TButton(&form, &form, "Button1"); // holds the keyboard: the list is not drawn chosen
    form.Show();
    Application->ProcessMessages();
    HWND combo = ControlNamed(form.hwnd, L"ComboBox1");
    ASSERT_TRUE(combo);
    SetFocus(ControlNamed(form.hwnd, L"Button1"));
    const int startDpi = MulDiv(FontHeightOf(combo), 96, -11);

    for (const int dpi : {startDpi, startDpi * 3 / 2}) {
        MoveToMonitorOfDpi(form.hwnd, dpi, startDpi);
        Application->ProcessMessages();
        COMBOBOXINFO parts{};
        parts.cbSize = sizeof parts;
        ASSERT_TRUE(GetComboBoxInfo(combo, &parts));
        const auto font = reinterpret_cast<HFONT>(SendMessageW(combo, WM_GETFONT, 0, 0));
        for (const char* address : {"1", "80", "120", "247"}) {
            SCOPED_TRACE(std::to_string(dpi) + " dpi, " + address);
            addresses->SetItemIndex(std::stoi(address) - 1);
            const Picture whole = Drawn(WidenUtf8(address), font);
            const RECT text{parts.rcItem.left, parts.rcItem.top, parts.rcButton.left,
                            parts.rcItem.bottom};
            const Picture ink = InkOf(Shown(combo), text);
            EXPECT_GT(ink.width, 0);
            EXPECT_EQ(ink, InkOf(whole, RECT{0, 0, whole.width, whole.height}));
        }
        MoveToMonitorOfDpi(form.hwnd, startDpi, dpi);
    }
}

struct PortNameCase {
    const char* name;
    const wchar_t* port;
    const wchar_t* shown; // in Tahoma, 11 pixels at 96 dpi, in the box's 57
};

class PortNameShown : public testing::TestWithParam<PortNameCase>
{
};

// The texts of the tips that the program's tool tips give each of the windows of a control.
std::vector<std::pair<HWND, std::wstring>> TipsOf(HWND control)
{
    std::vector<std::pair<HWND, std::wstring>> tips;
    for (HWND tip = FindOwnWindow(TOOLTIPS_CLASSW, L""); tip;
         tip = FindWindowExW(nullptr, tip, TOOLTIPS_CLASSW, nullptr)) {
        const auto tools = static_cast<int>(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0));
        for (int i = 0; i < tools; ++i) {
            wchar_t text[512] = {};
            TOOLINFOW tool{};
            tool.cbSize = TTTOOLINFOW_V2_SIZE;
            tool.lpszText = text;
            SendMessageW(tip, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(&tool));
            const auto window = reinterpret_cast<HWND>(tool.uId);
            if (window != control && GetParent(window) != control)
                continue;
            SendMessageW(tip, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&tool));
            tips.emplace_back(window, text);
        }
    }
    return tips;
}

// A port list as narrow as the console's shows a long name by its start and its end while the
// keyboard is elsewhere, drawn as the edit draws that shorter text, and its hint is the tip of
// the box and of its edit; the text itself stays whole, and with the keyboard in the list the
// edit shows it as it is, to edit. A name that fits reads as it is.
TEST_P(PortNameShown, ByItsStartAndItsEndWithTheWholeNameInTheHint)
{
    const PortNameCase& c = GetParam();
    TestForm& form = *MakeMainForm();
    ASSERT_TRUE(form.hwnd);
    form.SetFormFont(TFont{"Tahoma", -11});
    auto* ports = new TComboBox(&form, &form, "ComboBox2", csDropDown);
    ports->SetBounds(102, 19, 57, 21);
    ports->SetItems({"COM1", "COM2"});
    new TButton(&form, &form, "Button1");
    form.Show();
    Application->ProcessMessages();
    HWND combo = ControlNamed(form.hwnd, L"ComboBox2");
    HWND button = ControlNamed(form.hwnd, L"Button1");
    ASSERT_TRUE(combo && button);
    HWND edit = FindWindowExW(combo, nullptr, L"Edit", nullptr);
    ASSERT_TRUE(edit);
    SetFocus(button);
    ports->SetText(NarrowToUtf8(c.shown));
    const Picture expected = Shown(edit);

    const std::string port = NarrowToUtf8(c.port);
    ports->SetText(port);
    ports->SetHint(port);
    const Picture shown = Shown(edit);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(ports->Text(), port);
    EXPECT_EQ(ports->Hint(), port);
    EXPECT_EQ(TipsOf(combo),
              (std::vector<std::pair<HWND, std::wstring>>{{combo, c.port}, {edit, c.port}}));

    SetFocus(edit);
    Application->ProcessMessages();
    EXPECT_EQ(TextOf(edit), c.port);
    if (std::wstring_view(c.port) != c.shown) {
        EXPECT_NE(Shown(edit), shown);
    }
    SetFocus(button);
    Application->ProcessMessages();
    EXPECT_EQ(Shown(edit), shown);
}

INSTANTIATE_TEST_SUITE_P(
    FormsOnWin32, PortNameShown,
    testing::Values(PortNameCase{"DevicePath", L"\\\\.\\FTDIBUS#VID_0403+PID_6001+A50285BIA#0000",
                                 L"\\…000"},
                    PortNameCase{"NetworkName", L"rfc2217://127.0.0.1:47011", L"r…011"},
                    PortNameCase{"Fits", L"COM1", L"COM1"}),
    [](const testing::TestParamInfo<PortNameCase>& row) { return std::string(row.param.name); });

// The colour of a pixel of the control's client area as drawn now.
COLORREF PixelOf(HWND control, int x, int y)
{
    RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    HDC dc = GetDC(control);
    const COLORREF pixel = GetPixel(dc, x, y);
    ReleaseDC(control, dc);
    return pixel;
}

// Whether the control's client area shows a pixel of that colour.
bool Shows(HWND control, COLORREF color)
{
    RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    RECT client{};
    GetClientRect(control, &client);
    HDC dc = GetDC(control);
    bool found = false;
    for (int y = 0; y < client.bottom && !found; ++y)
        for (int x = 0; x < client.right && !found; ++x)
            found = GetPixel(dc, x, y) == color;
    ReleaseDC(control, dc);
    return found;
}

// A read-only edit and memo take no typing, pasting, cutting or deleting, and copy; they
// stand on the window's face as editable ones do, not on a read-only one's grey, their text
// in the colour asked.
TEST(FormsOnWin32, ReadOnlyEditsTakeNoTypingAndKeepTheirLook)
{
    TestForm& form = *MakeMainForm();
    ASSERT_TRUE(form.hwnd);
    auto* edit = new TEdit(&form, &form, "Edit1");
    edit->SetBounds(8, 8, 159, 47);
    edit->SetFont(TFont{"Tahoma", -32});
    edit->SetText("12.340 кВ");
    auto* memo = new TMemo(&form, &form, "Memo1");
    memo->SetBounds(176, 8, 76, 224);
    for (const char* line : {"0x50", "0x6B", "0x0", "0x52"})
        memo->Lines->Add(line);
    for (TCustomEdit* control : std::initializer_list<TCustomEdit*>{edit, memo}) {
        control->SetReadOnly(true);
        EXPECT_TRUE(control->ReadOnly());
    }
    form.Show();
    Application->ProcessMessages();
    HWND editWindow = ControlNamed(form.hwnd, L"Edit1");
    HWND memoWindow = ControlNamed(form.hwnd, L"Memo1");
    ASSERT_TRUE(editWindow && memoWindow);

    ASSERT_TRUE(CopyToClipboard(L"99.999 кВ"));
    for (HWND control : {editWindow, memoWindow}) {
        const std::wstring shown = TextOf(control);
        SetFocus(control);
        const std::pair<const char*, std::function<void()>> edits[] = {
            {"Typing", [&] { SendMessageW(control, WM_CHAR, L'1', 0); }},
            {"Delete",
             [&] {
                 SendMessageW(control, EM_SETSEL, 0, -1);
                 SendMessageW(control, WM_KEYDOWN, VK_DELETE, 0x01530001);
             }},
            {"Backspace", [&] { SendMessageW(control, WM_CHAR, VK_BACK, 0); }},
            {"Return", [&] { SendMessageW(control, WM_CHAR, VK_RETURN, 0); }},
            {"Paste", [&] { SendMessageW(control, WM_PASTE, 0, 0); }},
            {"Cut", [&] { SendMessageW(control, WM_CUT, 0, 0); }},
            {"Clear", [&] { SendMessageW(control, WM_CLEAR, 0, 0); }},
        };
        for (const auto& [name, act] : edits) {
            act();
            EXPECT_EQ(TextOf(control), shown) << name;
        }
        SendMessageW(control, EM_SETSEL, 0, -1);
        SendMessageW(control, WM_COPY, 0, 0);
        EXPECT_EQ(ClipboardText(), shown);
    }

    RECT client{};
    GetClientRect(editWindow, &client);
    EXPECT_EQ(PixelOf(editWindow, client.right - 2, client.bottom - 2), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(edit->FontColor(), clWindowText);
    EXPECT_TRUE(Shows(editWindow, GetSysColor(COLOR_WINDOWTEXT)));
    edit->SetFontColor(clGrayText);
    EXPECT_EQ(edit->FontColor(), clGrayText);
    EXPECT_TRUE(Shows(editWindow, GetSysColor(COLOR_GRAYTEXT)));
    EXPECT_FALSE(Shows(editWindow, GetSysColor(COLOR_WINDOWTEXT)));
}

// Sends a key that the edit takes with Shift held down.
void SendShifted(HWND edit, WPARAM key)
{
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    const BYTE shift = keys[VK_SHIFT];
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(edit, WM_KEYDOWN, key, 1);
    keys[VK_SHIFT] = shift;
    SetKeyboardState(keys);
}

// The characters that Ctrl+X and Ctrl+V make, on which an edit cuts and pastes.
constexpr WPARAM CtrlX = 0x18;
constexpr WPARAM CtrlV = 0x16;

struct EditCase {
    const char* name;
    const char* before; // all of it selected, or none with the caret at its end
    bool selected;
    std::function<void(HWND combo, HWND edit)> edit;
    std::string after;
    bool typing;
};

// What made a change tells typing from a whole text, not how much of the text it changed: a
// key that types, deletes or cuts is typing, though it clears the text; a paste, by key too, is
// a whole text, though it changes one character or leaves a suffix or a prefix of the text; and
// so is an item chosen from the list. A pasted text is not completed. Editing is done on Return
// and when the keyboard goes to another control of the form, not for a box.
TEST(FormsOnWin32, ComboBoxTellsTypingFromAWholeTextAndWhenEditingIsDone)
{
    TestForm& form = *MakeMainForm();
    ASSERT_TRUE(form.hwnd);
    auto* ports = new TComboBox(&form, &form, "ComboBox2", csDropDown);
    ports->SetBounds(8, 8, 120, 21);
    ports->SetItems({"COM1", "COM2"});
    new TEdit(&form, &form, "Edit1");
    std::vector<bool> typing;
    ports->OnChange = [&](TObject*) { typing.push_back(ports->Typing()); };
    int done = 0;
    ports->OnEditingDone = [&](TObject* sender) {
        EXPECT_EQ(sender, ports);
        ++done;
    };
    form.Show();
    Application->ProcessMessages();
    HWND combo = ControlNamed(form.hwnd, L"ComboBox2");
    HWND comboEdit = FindWindowExW(combo, nullptr, L"Edit", nullptr);
    HWND edit = ControlNamed(form.hwnd, L"Edit1");
    ASSERT_TRUE(combo && comboEdit && edit);
    SetFocus(comboEdit);
    Application->ProcessMessages();

    const auto character = [](WPARAM key) {
        return [key](HWND, HWND edit) { PostMessageW(edit, WM_CHAR, key, 0); };
    };
    const auto pasting = [](const wchar_t* text, std::function<void(HWND, HWND)> paste) {
        return [text, paste](HWND combo, HWND edit) {
            ASSERT_TRUE(CopyToClipboard(text));
            paste(combo, edit);
        };
    };
    const std::vector<EditCase> cases = {
        {"Key", "/dev/pts/", false, character(L'1'), "/dev/pts/1", true},
        {"Backspace", "/dev/pts/1", false, character(VK_BACK), "/dev/pts/", true},
        {"Delete", "/dev/pts/1", false,
         [](HWND, HWND edit) {
             SendMessageW(edit, EM_SETSEL, 0, 0);
             PostMessageW(edit, WM_KEYDOWN, VK_DELETE, 0x01530001);
         },
         "dev/pts/1", true},
        {"BackspaceOverTheWhole", "/dev/pts/1", true, character(VK_BACK), "", true},
        {"CutByKey", "/dev/pts/1", true, character(CtrlX), "", true},
        {"CtrlVOfOneCharacterChanged", "/dev/pts/1", true, pasting(L"/dev/pts/2", character(CtrlV)),
         "/dev/pts/2", false},
        {"ShiftInsertOfASuffix", "/dev/pts/1", true,
         pasting(L"pts/1", [](HWND, HWND edit) { SendShifted(edit, VK_INSERT); }), "pts/1", false},
        {"PasteOfAPrefix", "COM1", true,
         pasting(L"COM", [](HWND, HWND edit) { PostMessageW(edit, WM_PASTE, 0, 0); }), "COM",
         false},
        {"ChosenFromTheList", "COM1", false,
         [](HWND combo, HWND) {
             SendMessageW(combo, CB_SETCURSEL, 1, 0);
             SendMessageW(GetParent(combo), WM_COMMAND,
                          MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                          reinterpret_cast<LPARAM>(combo));
         },
         "COM2", false},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        ports->SetText(c.before);
        const auto end = static_cast<LPARAM>(std::string(c.before).size());
        SendMessageW(comboEdit, EM_SETSEL, c.selected ? 0 : end, end);
        typing.clear();

        c.edit(combo, comboEdit);
        Application->ProcessMessages();

        EXPECT_EQ(ports->Text(), c.after);
        EXPECT_EQ(typing, std::vector<bool>{c.typing});
        EXPECT_FALSE(ports->Typing());
    }
    EXPECT_EQ(done, 0);

    PostMessageW(comboEdit, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    PostMessageW(comboEdit, WM_KEYUP, VK_RETURN, 0xC01C0001);
    Application->ProcessMessages();
    EXPECT_EQ(done, 1);

    auto boxes = CloseMessageBoxes(L"Внимание!", 1);
    Application->MessageBox("     COM порт недоступен!", "Внимание!", MB_OK);
    EXPECT_EQ(boxes.get().size(), 1u);
    SetFocus(comboEdit);
    Application->ProcessMessages();
    EXPECT_EQ(done, 1);

    SetFocus(edit);
    Application->ProcessMessages();
    EXPECT_EQ(done, 2);
}

} // namespace
