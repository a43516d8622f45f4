// What the forms layer does the same on every system: components owning components, the text
// of the exception display, and a long name shown by its start and end. Built for Windows as
// well.
#include "platform/forms/forms.h"
#include "platform/forms/layer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Log = std::vector<std::string>;

// A component that notes its destruction.
class Tracked : public TComponent
{
  public:
    Tracked(TComponent* owner, std::string name, Log& log)
        : TComponent(owner), name(std::move(name)), log(log)
    {
    }
    ~Tracked() override { log.push_back(name); }

  private:
    std::string name;
    Log& log;
};

TEST(Components, OwnerDestroysWhatItOwnsLastCreatedFirst)
{
    Log log;
    auto* owner = new Tracked(nullptr, "owner", log);
    auto* first = new Tracked(owner, "first", log);
    new Tracked(first, "first's own", log);
    new Tracked(owner, "second", log);
    new Tracked(owner, "third", log);

    delete owner;

    EXPECT_EQ(log, (Log{"owner", "third", "second", "first", "first's own"}));
}

TEST(Components, OneDestroyedEarlierLeavesItsOwner)
{
    Log log;
    auto* owner = new Tracked(nullptr, "owner", log);
    new Tracked(owner, "first", log);
    auto* second = new Tracked(owner, "second", log);
    new Tracked(second, "second's own", log);

    delete second;
    delete owner;

    EXPECT_EQ(log, (Log{"second", "second's own", "owner", "first"}));
}

TEST(Texts, ExceptionDisplayTextEndsWithAFullStopAfterCharactersAboveIt)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"abc", "abc."},
        {"1", "1."},
        {"end.", "end."},
        {"wow!", "wow!"},
        {"trailing ", "trailing "},
        {"list,", "list,"},    // ',' is 0x2C
        {"a/b/", "a/b/."},     // '/' is 0x2F
        {"Ошибка", "Ошибка."}, // any non-ASCII character is above the full stop
        {"Порт COM1 занят.", "Порт COM1 занят."},
    };
    for (const auto& [message, shown] : cases)
        EXPECT_EQ(ExceptionDisplayText(message), shown) << '"' << message << '"';
}

// Every character a pixel wide, the ellipsis too, as a measure that shows what is kept.
int CharactersOf(std::string_view text)
{
    return static_cast<int>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

// A name too long for its box keeps its start and more of its end, whole characters only, and
// fits the box; one that fits is shown as it is.
TEST(Eliding, ANameTooLongKeepsItsStartAndMoreOfItsEnd)
{
    struct Case {
        const char* text;
        int width;
        const char* shown;
    };
    const Case cases[] = {
        {"COM1", 10, "COM1"},
        {"/dev/ttyUSB9", 12, "/dev/ttyUSB9"}, // exactly as wide as the box
        {"/dev/ttyUSB9", 11, "/d…/ttyUSB9"},
        {"rfc2217://127.0.0.1:47011", 10, "rf…1:47011"},
        {"/dev/serial/by-id/usb-FTDI_FT232R_A50285BI-port0", 16, "/de…0285BI-port0"},
        {"/dev/пульт-высоковольтный", 10, "/d…ольтный"}, // two bytes a character
        {"/dev/ttyUSB9", 4, "/…B9"},
        {"/dev/ttyUSB9", 1, "/…"}, // the first character, however narrow the box
        {"ab", 1, "a…"},
    };
    for (const Case& c : cases) {
        const std::string shown = forms::ElidedInTheMiddle(c.text, c.width, CharactersOf);
        EXPECT_EQ(shown, c.shown) << c.text << " in " << c.width;
    }
}

} // namespace
