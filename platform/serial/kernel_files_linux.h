// The kernel's own files, /proc and /sys, read plainly: they are read at every open of a port
// and as the console starts, where streams and std::filesystem cost more than the reading.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The names in a folder, without "." and ".."; none where it cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);

// The text of a small file, up to `most` bytes; nothing where it cannot be read.
std::optional<std::string> SmallFileText(const std::string& path, std::size_t most = 4096);
