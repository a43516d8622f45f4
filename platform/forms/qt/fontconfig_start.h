// Fontconfig's start, moved off the path to the first window.
#pragma once

#include <thread>

namespace forms_qt
{

// Starts fontconfig on a thread of its own: it reads its configuration and its font caches,
// the largest part of what a Qt program's first text costs, while Qt connects to the display,
// which needs neither. The returned thread is joined when it goes; that must come before Qt
// first asks fontconfig for anything, or Qt would read them a second time. Where no thread can
// be started, none is returned and Qt starts fontconfig itself, when it first needs it.
std::jthread StartFontconfig();

} // namespace forms_qt
