// On Linux a serial port usually belongs to the group dialout, which may read and write it;
// a user outside that group is refused. Joining the group helps only there: for anyone else
// the operator is told what stands in the way. A port another program holds is told apart
// (a sharing violation).
#include "platform/winapi/access_denied.h"

#include <algorithm>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr std::string_view Refused = "нет прав на порт";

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

// "rw-rw----", as ls shows a file's permissions.
std::string Permissions(mode_t mode)
{
    std::string text = "rwxrwxrwx";
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(mode & (S_IRUSR >> i)))
            text[i] = '-';
    return text;
}

} // namespace

std::string AccessDeniedReason(const std::string& device)
{
    struct statvfs fileSystem {
    };
    if (statvfs(device.c_str(), &fileSystem) == 0 && (fileSystem.f_flag & ST_NODEV))
        return std::string(Refused) + ": файловая система не разрешает устройства";
    struct stat port {
    };
    if (stat(device.c_str(), &port) != 0)
        return std::string(Refused);
    const mode_t readWrite = S_IRGRP | S_IWGRP;
    if ((port.st_mode & readWrite) == readWrite && !InGroup(port.st_gid))
        return std::string(Refused) + ": добавьте пользователя в группу " + GroupName(port.st_gid) +
               " и войдите в систему заново";
    return std::string(Refused) + ": владелец " + UserName(port.st_uid) + ", группа " +
           GroupName(port.st_gid) + ", права " + Permissions(port.st_mode);
}
