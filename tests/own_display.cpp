/*
 * Starts a private Xvfb server as a child process, connects to it through Xlib and reads titles
 * from its windows. The constructor learns the display number over a pipe, and that number becomes
 * both the name and the address to connect to. A failure at any step leaves the connection null,
 * so Up() must be true before ShownTitles() is called.
 */
#include "tests/own_display.h"

#include <X11/Xlib.h>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

struct OwnDisplay::Connection {
    ::Display* display = nullptr;
};

OwnDisplay::OwnDisplay() : connection(std::make_unique<Connection>())
{
    int ready[2];
    if (pipe(ready) != 0)
        return;
    server = fork();
    if (server == 0) {
        const std::string fd = std::to_string(ready[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
               "tcp", static_cast<char*>(nullptr));
        // Ends a child whose exec failed without running the exit handlers copied from the test
        // process.
        _exit(127);
    }
    // With the parent's write end closed, a server that dies early gives end of file below instead
    // of an endless wait.
    close(ready[1]);
    char number[16] = {};
    // Blocks until the server reports its number: "99\n" becomes ":99".
    if (read(ready[0], number, sizeof number - 1) > 0)
        name = ":" + std::string(number, std::strcspn(number, "\n"));
    close(ready[0]);
    if (!name.empty())
        connection->display = XOpenDisplay(name.c_str());
}

OwnDisplay::~OwnDisplay()
{
    // Disconnects while the server still runs, since Xlib by default exits the process on a broken
    // connection.
    if (connection->display)
        XCloseDisplay(connection->display);
    // A failed fork leaves -1, which kill would take as every process it may signal.
    if (server > 0) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
}

bool OwnDisplay::Up() const
{
    return connection->display != nullptr;
}

std::vector<std::string> OwnDisplay::ShownTitles()
{
    ::Display* display = connection->display;
    std::vector<std::string> titles;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return titles;
    const Atom title = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* data = nullptr;
        // The length counts 32-bit units, so at most 4096 bytes of a title are read.
        if (XGetWindowProperty(display, children[i], title, 0, 1024, False, utf8, &type, &format,
                               &items, &left, &data) == Success &&
            data) {
            titles.emplace_back(reinterpret_cast<const char*>(data), items);
            XFree(data);
        }
    }
    if (children)
        XFree(children);
    return titles;
}
