// lort, the built program, run as a user runs it against a virtual source on a
// pseudo-terminal. Where the tests run as root, lort never sees this machine's serial lines.
#pragma once

#include "tests/child_program.h"
#include "tools/virtual_source/virtual_source.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

inline const ChildOptions AsAUser{{}, "", geteuid() == 0};

// A virtual source on its line, and lort run against it.
class LortOnLine : public testing::Test
{
  protected:
    void Begin(const VirtualSourceSettings& settings = {})
    {
        source.emplace(settings);
        source->Start();
    }

    Finished Lort(std::vector<std::string> arguments, const ChildOptions& options = AsAUser)
    {
        arguments.insert(arguments.end(), {"--port", source->PortName()});
        return RunToEnd(LORT_PROGRAM, arguments, options);
    }

    std::optional<VirtualSource> source;
};
