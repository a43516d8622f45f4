/*
 * Checks, row by row, the exact Russian text AccessDeniedReason gives for a refused port. Each
 * row's two flags and optional ownership are copied into an AccessFacts, and the reason made from
 * it is compared whole.
 */
#include "words/refusal_reasons.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace
{

// The two dialout ports differ only in the last flag, and that alone turns the expected advice to
// join the group into a listing of owner, group and mode.
const DeviceOwnership DialoutPort{"root", "dialout", 0660, false};
const DeviceOwnership DialoutPortOfAMember{"root", "dialout", 0660, true};
// Octal 0641 is rw- for the owner, r-- for the group and --x for others, listed as rw-r----x. The
// group cannot write, so no advice to join it is expected.
const DeviceOwnership ReadOnlyForTheGroup{"uucp", "1007", 0641, false};

struct AccessCase {
    const char* name;
    bool maybeHeldByAnother;
    bool fileSystemWithoutDevices;
    const DeviceOwnership* ownership; // none where it could not be read
    std::string reason;
};

class AccessReasons : public testing::TestWithParam<AccessCase>
{
};

// The reason a refused device gets from what the system could tell of it: the advice to join
// the group only where that alone would open the port.
TEST_P(AccessReasons, SayWhatWouldOpenThePortOrWhatStandsInTheWay)
{
    const AccessCase& c = GetParam();
    AccessFacts facts;
    facts.maybeHeldByAnother = c.maybeHeldByAnother;
    facts.fileSystemWithoutDevices = c.fileSystemWithoutDevices;
    if (c.ownership)
        facts.ownership = *c.ownership;
    EXPECT_EQ(AccessDeniedReason(facts), c.reason);
}

// The row without device support also passes DialoutPort, which by itself yields the group advice,
// so it shows which reason comes first. Row names become test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    OpenFailure, AccessReasons,
    testing::Values(
        AccessCase{"PerhapsHeldByAnother", true, false, nullptr,
                   "порт занят другой программой или закрыт для этого пользователя"},
        AccessCase{"OutsideTheGroupThatMayUseIt", false, false, &DialoutPort,
                   "нет прав на порт: добавьте пользователя в группу dialout и войдите в систему "
                   "заново"},
        AccessCase{"InTheGroupAlready", false, false, &DialoutPortOfAMember,
                   "нет прав на порт: владелец root, группа dialout, права rw-rw----"},
        AccessCase{"GroupMayOnlyRead", false, false, &ReadOnlyForTheGroup,
                   "нет прав на порт: владелец uucp, группа 1007, права rw-r----x"},
        AccessCase{"FileSystemWithoutDevices", false, true, &DialoutPort,
                   "нет прав на порт: файловая система не разрешает устройства"},
        AccessCase{"NothingKnown", false, false, nullptr, "нет прав на порт"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
