// The exit statuses of the programs, named once: lort's for what an exchange, a scan, a
// watch or a ramp found, and the status both lort and the console give a command line they refuse.
#pragma once

enum class ExitStatus : int {
    Ok = 0, // the link is up, a source was found, the command did what it was asked
    LinkLost = 1,
    Alarm = 2,
    WrongWay = 2,     // a ramp's reading moved against its press, as a trip makes it fall
    AboveLimit = 3,   // a ramp read a voltage above its limit
    NotFollowing = 4, // a ramp's press did not move the reading
    Usage = 64,       // as sysexits.h has EX_USAGE
    Unavailable = 69, // EX_UNAVAILABLE: the port does not open
    // 128 + N: stopped by signal N (tools/lort/stop_signals.h)
};
