// The replies the tests have a source give, named once: what each one is, and what the console
// and lort make of it.
#pragma once

#include "tests/pseudo_terminal.h"

// The link check at address 80 answered with 12.34 kV and 5.678 mA: "в сети", 12.340 кВ and
// 5.678 мА, and in the log 0x50 0x6B 0x0 0xD2 0x4 0x2E 0x16 0x8C.
inline const Bytes CheckReplyWithReadings{0x50, 0x6B, 0x00, 0xD2, 0x04, 0x2E, 0x16, 0x8C};
