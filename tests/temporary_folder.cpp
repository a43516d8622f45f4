/*
 * Makes a randomly named folder and deletes it with its contents on destruction.
 */
#include "tests/temporary_folder.h"

#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

TemporaryFolder::TemporaryFolder()
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = fs::temp_directory_path() / ("lort-test-" + std::to_string(random()));
        // False means the name is already taken: another number is drawn, so a folder that was
        // there before is never adopted and later deleted.
        if (fs::create_directory(path))
            return;
    }
    throw std::runtime_error("no temporary folder can be made");
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code error;
    // A file made read-only must be writable again before Windows lets it be removed.
    for (const auto& entry : fs::recursive_directory_iterator(path, error))
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, error);
    fs::remove_all(path, error);
}
