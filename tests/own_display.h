// An X display of a test's own, on Xvfb, stopped with it; and a look at its windows.
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

class OwnDisplay
{
  public:
    OwnDisplay();
    ~OwnDisplay();
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

    bool Up() const;
    // As DISPLAY names it: ":N".
    const std::string& Name() const { return name; }

    // The titles of the top-level windows that are shown, as their programs set them in UTF-8.
    std::vector<std::string> ShownTitles();

  private:
    struct Connection;
    pid_t server = -1;
    std::string name;
    std::unique_ptr<Connection> connection;
};
