// How much processor time the test process has used: a loop that spins where it should wait
// shows in it.
#pragma once

// Seconds of processor time, user and system, the process has used so far.
double CpuSeconds();
