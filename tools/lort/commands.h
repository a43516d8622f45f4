// lort's commands; each returns the program's exit status.
#pragma once

#include "tools/lort/invocation.h"
#include "tools/lort/report.h"

ExitStatus ListPorts(const Invocation& in);
ExitStatus RunOneExchange(const Invocation& in);
ExitStatus Scan(const Invocation& in);
ExitStatus Watch(const Invocation& in);
ExitStatus RunRamp(const Invocation& in);
ExitStatus Serve(const Invocation& in);
