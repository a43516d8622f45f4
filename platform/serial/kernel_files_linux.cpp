/*
 * Reads folders and small files through plain POSIX calls, each function closing what it opened
 * before it returns.
 */
#include "platform/serial/kernel_files_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* entries = opendir(folder.c_str());
    if (entries == nullptr)
        return names;
    while (const dirent* entry = readdir(entries)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    closedir(entries);
    return names;
}

std::optional<std::string> SmallFileText(const std::string& path, std::size_t most)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text(most, '\0');
    std::size_t got = 0;
    // One read may bring fewer bytes than asked for, so reading goes on behind what has come,
    // until `most` bytes, the end or an error; what came before an error is kept.
    for (ssize_t n; got < most && (n = read(fd, text.data() + got, most - got)) > 0;)
        got += static_cast<std::size_t>(n);
    close(fd);
    text.resize(got);
    return text;
}
