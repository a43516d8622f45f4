// On Linux a serial port usually belongs to the group dialout, which may read and write it;
// whether the user is in that group is what tells joining it from any other remedy.
#include "platform/serial/device_access.h"

#include <algorithm>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace
{

bool InGroup(gid_t group)
{
    if (getegid() == group)
        return true;
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(count > 0 ? count : 0));
    if (count <= 0 || getgroups(count, groups.data()) != count)
        return false;
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

std::string UserName(uid_t user)
{
    const passwd* entry = getpwuid(user);
    return entry ? entry->pw_name : std::to_string(user);
}

std::string GroupName(gid_t group)
{
    const struct group* entry = getgrgid(group);
    return entry ? entry->gr_name : std::to_string(group);
}

} // namespace

AccessFacts AccessFactsOf(const std::string& device)
{
    AccessFacts facts;
    struct statvfs fileSystem {
    };
    facts.fileSystemWithoutDevices =
        statvfs(device.c_str(), &fileSystem) == 0 && (fileSystem.f_flag & ST_NODEV);
    struct stat port {
    };
    if (stat(device.c_str(), &port) == 0)
        facts.ownership = DeviceOwnership{UserName(port.st_uid), GroupName(port.st_gid),
                                          port.st_mode & 0777u, InGroup(port.st_gid)};
    return facts;
}
