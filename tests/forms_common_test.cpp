// What the forms layer does the same on every system: components owning components, and the
// text of the exception display. Built for Windows as well.
#include "platform/forms/forms.h"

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

} // namespace
