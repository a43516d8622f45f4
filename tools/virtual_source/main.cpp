// The virtual high-voltage source program: see HelpText() in options.cpp.
#include "tools/virtual_source/options.h"
#include "tools/virtual_source/port_link.h"
#include "tools/virtual_source/virtual_source.h"

#include <csignal>
#include <exception>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace
{

constexpr int StoppedBySignal = 0;
constexpr int CannotRun = 1;
constexpr int BadOption = 2;

// Standard input, output and error must be taken before the pseudo-terminal is made: were
// one of them closed, the terminal would take its number, and the port name printed on
// standard output would go down the line to the console.
void OccupyStandardDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDWR) != fd)
            throw std::runtime_error("standard descriptors cannot be opened");
}

sigset_t StopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

int Run(const Options& options)
{
    // Blocked before the source's thread starts, so that it inherits the mask and the signals
    // all come to sigwait below; the link is then removed on the way out.
    const sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // The link's path is judged before the terminal is made, which may take the number that a
    // stale link there points to.
    std::optional<PortLink> link;
    if (options.linkPath)
        link.emplace(*options.linkPath);
    VirtualSource source(options.settings, &std::cerr);
    if (link)
        link->PointAt(source.PortName());
    std::cout << source.PortName() << std::endl;
    source.Start();

    int signal = 0;
    sigwait(&signals, &signal);
    source.Stop();
    return StoppedBySignal;
}

} // namespace

int main(int argc, char** argv)
{
    const auto parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto* error = std::get_if<OptionError>(&parsed)) {
        std::cerr << "lort-virtual-source: " << error->message << "\n"
                  << "Try 'lort-virtual-source --help'.\n";
        return BadOption;
    }
    const Options& options = std::get<Options>(parsed);
    if (options.help) {
        std::cout << HelpText();
        return 0;
    }
    // A log nobody reads any more (piped into head, a closed terminal) must not end the
    // source: its writes fail, and the source goes on answering.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        OccupyStandardDescriptors();
        return Run(options);
    } catch (const std::exception& failure) {
        std::cerr << "lort-virtual-source: " << failure.what() << "\n";
        return CannotRun;
    }
}
