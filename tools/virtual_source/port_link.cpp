#include "tools/virtual_source/port_link.h"

#include <stdexcept>

namespace fs = std::filesystem;

PortLink::PortLink(fs::path at, std::string portName)
    : at(std::move(at)), portName(std::move(portName))
{
    const fs::file_status existing = fs::symlink_status(this->at);
    // A link left by a run that was killed is replaced; a real file is never overwritten.
    if (fs::is_symlink(existing))
        fs::remove(this->at);
    else if (fs::exists(existing))
        throw std::runtime_error(this->at.string() + " exists and is not a symbolic link");
    fs::create_symlink(this->portName, this->at);
}

PortLink::~PortLink()
{
    std::error_code error;
    if (fs::read_symlink(at, error) == portName)
        fs::remove(at, error);
}
