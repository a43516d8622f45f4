// From a shell, the console's words about its command line go to its streams, as a command's
// do: the usage to standard output, a refusal to standard error.
#include "app/shell_message.h"

#include <cstdio>

void TellCommandLineUser(std::string_view text, bool error)
{
    std::FILE* stream = error ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}
