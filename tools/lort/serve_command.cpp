// lort serve: the source's line shared by many clients; see tools/lort/serve/server.h.
#include "tools/lort/commands.h"
#include "tools/lort/serve/server.h"

ExitStatus Serve(const Invocation& in)
{
    Server server(in);
    return server.Run();
}
