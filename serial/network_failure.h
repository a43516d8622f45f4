// Why a network line did not open, as the line reports it: its cause, and the system's own
// error where the system gave one.
#pragma once

enum class NetworkFailure {
    NoSuchServer, // the host's name has no address
    Refused,      // the host takes no connection at that port
    NoAnswer,     // the host, or the server, did not answer in time
    NotManaged,   // the server does not manage its port (no RFC 2217), or says nothing
    SpeaksTelnet, // a raw line's server begins with Telnet's negotiation
    Busy,         // the server closed the connection: another client holds its port
    System,       // another error of the system's, in `code`
};

struct NetworkOpenError {
    NetworkFailure failure;
    int code = 0;
};
