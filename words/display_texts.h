// The texts the operator reads, in the console and from lort: log lines, read-outs and the link
// status words.
#pragma once

#include "protocol/exchange.h"
#include "words/log_line.h"

#include <cstdint>
#include <string>

// "12.340": three decimals, as printf's "%.3f" has them, and a point, whatever the locale.
std::string ThreeDecimals(double value);

// "12.340 кВ" and "5.678 мА": three decimals and a point, whatever the locale.
std::string KilovoltsReadout(double kilovolts);
std::string MilliamperesReadout(double milliamperes);

// "в сети", "нет связи" or "авария".
std::string StatusWord(LinkState state);
