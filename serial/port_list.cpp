/*
 * Lists nine fixed names whether or not such ports exist, then appends what PresentSerialPorts
 * reports, in its order.
 */
#include "serial/port_list.h"

#include "platform/serial/serial_ports.h"

namespace
{

constexpr int ComPortCount = 9;

} // namespace

std::vector<std::string> OfferedPorts()
{
    std::vector<std::string> ports;
    for (int n = 1; n <= ComPortCount; ++n)
        ports.push_back("COM" + std::to_string(n));
    for (std::string& port : PresentSerialPorts())
        ports.push_back(std::move(port));
    return ports;
}
