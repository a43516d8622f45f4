// The console from start to end: what the entry point runs.
#pragma once

// Returns the process's exit code, which is always 0.
int RunConsoleApplication();
