// A folder of a test's own in the system's place for temporary files, removed with all it
// holds when the test ends.
#pragma once

#include <filesystem>
#include <string>

class TemporaryFolder
{
  public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& Path() const { return path; }
    // The path of `name` in the folder, as text.
    std::string operator/(const std::string& name) const { return (path / name).string(); }

  private:
    std::filesystem::path path;
};
