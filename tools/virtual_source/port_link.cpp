#include "tools/virtual_source/port_link.h"

#include <optional>
#include <stdexcept>

namespace fs = std::filesystem;

namespace
{

// A link that a source killed before it could remove it leaves: to a pseudo-terminal that is
// gone. Its target, or nothing for anything else.
std::optional<fs::path> StaleSourceLink(const fs::path& at)
{
    std::error_code error;
    const fs::path target = fs::read_symlink(at, error);
    if (error || !target.string().starts_with("/dev/pts/") || fs::exists(target, error))
        return std::nullopt;
    return target;
}

} // namespace

PortLink::PortLink(fs::path at) : at(std::move(at))
{
    // Whatever is there, even a link, may be someone else's: it is left alone, and the
    // link is not made.
    if (const std::optional<fs::path> target = StaleSourceLink(this->at))
        throw std::runtime_error(this->at.string() + " is a stale link to " + target->string() +
                                 ", left by a source that has ended; remove it, or give "
                                 "another path");
    if (fs::exists(fs::symlink_status(this->at)))
        throw std::runtime_error(this->at.string() +
                                 " exists already; give a path where nothing is");
    const fs::path folder = this->at.has_parent_path() ? this->at.parent_path() : ".";
    if (!fs::is_directory(folder))
        throw std::runtime_error(this->at.string() + ": there is no folder " + folder.string());
}

void PortLink::PointAt(std::string port)
{
    // Never replaces what came in the meantime: the call fails where anything is.
    fs::create_symlink(port, at);
    portName = std::move(port);
}

PortLink::~PortLink()
{
    std::error_code error;
    if (!portName.empty() && fs::read_symlink(at, error) == portName)
        fs::remove(at, error);
}
