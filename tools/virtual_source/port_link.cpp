#include "tools/virtual_source/port_link.h"

#include <stdexcept>

namespace fs = std::filesystem;

PortLink::PortLink(fs::path at, std::string portName)
    : at(std::move(at)), portName(std::move(portName))
{
    // Whatever is there, even a link, may be someone else's: it is left alone, and the
    // link is not made.
    if (fs::exists(fs::symlink_status(this->at)))
        throw std::runtime_error(this->at.string() +
                                 " exists already; give a path where nothing is");
    fs::create_symlink(this->portName, this->at);
}

PortLink::~PortLink()
{
    std::error_code error;
    if (fs::read_symlink(at, error) == portName)
        fs::remove(at, error);
}
