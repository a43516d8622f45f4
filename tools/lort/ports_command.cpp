// lort ports: what the console's port list offers, and whether each port opens now.
#include "serial/port_list.h"
#include "serial/port_probe.h"
#include "tools/lort/commands.h"
#include "words/refusal_reasons.h"

#include <algorithm>

// Ends in Ok even where the list is empty or no port opens: a refusal is a finding of the listing,
// not a failure of the command.
ExitStatus ListPorts(const Invocation& in)
{
    const std::vector<std::string> ports = OfferedPorts();
    std::size_t width = 0;
    // The longest name, in bytes, sets the text column: beside a name of 12, one of 4 gets 12 - 4
    // + 2 = 10 spaces. No name exceeds width, so the subtraction cannot wrap.
    for (const std::string& port : ports)
        width = std::max(width, port.size());
    for (const std::string& port : ports) {
        const std::optional<OpenFailure> failure = PortRefusal(port);
        const std::optional<std::string> refusal =
            failure ? std::optional(RefusalLine(*failure)) : std::nullopt;
        if (in.format == Format::Json)
            PrintLine("{\"port\":" + JsonString(port) +
                      ",\"opens\":" + (refusal ? "false" : "true") +
                      (refusal ? ",\"reason\":" + JsonString(*refusal) : "") + "}");
        else
            PrintLine(port + std::string(width - port.size() + 2, ' ') +
                      (refusal ? "does not open: " + *refusal : "opens"));
    }
    return ExitStatus::Ok;
}
