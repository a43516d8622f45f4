// The warning that a port does not open, or that one that opened was lost: as the console's
// box shows it, its first line as it always was and under it which device and why; and as lort
// writes it, in one line on standard error.
#pragma once

#include "serial/open_failure.h"
#include "serial/port_loss.h"

#include <string>
#include <string_view>

inline constexpr std::string_view PortWarningCaption = "Внимание!";

// "     COM порт недоступен!\n«/dev/ttyUSB0»: нет такого устройства"
std::string PortWarningText(const OpenFailure& failure);

// "     COM порт недоступен!\n«/dev/pts/3»: устройство отключено": the port at `device`
// (PortDevice) was lost.
std::string PortWarningText(std::string_view device, const PortLoss& loss);

// The box's text as one of lort's lines: "lort: COM порт недоступен! «/dev/pts/3»: порт занят
// другой программой".
std::string LortRefusalLine(const OpenFailure& failure);

// "lort: the line is gone: the server closed the connection". lort names the port it was
// given on its command line, so the line says only how it went.
std::string LortLossLine(const PortLoss& loss);
// lort's line once a port it lost has opened again.
inline constexpr std::string_view LortBackLine = "lort: the line is back";
// The same two without "lort: ", as lort serve's page lists them.
std::string LineGoneText(const PortLoss& loss);
inline constexpr std::string_view LineBackText = LortBackLine.substr(6);
