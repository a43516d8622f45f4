// The sockets layer as the network fuzzer plays it: a look-up finds one address, and the
// connection reaches a server that plays a script. Time passes only while the client waits:
// the steady clock jumps over each wait that nothing ends, so that the script's silences,
// and the client's time-outs, cost no time of the fuzzer's.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The system's codes for a connection the server reset, and for one broken on the way out.
constexpr int ServerResetCode = 104;
constexpr int BrokenPipeCode = 32;

enum class ServerReach { Connects, Refuses, NeverAnswers, HasNoAddress };

// What went over a connection.
struct Wire {
    struct Send {
        std::vector<std::uint8_t> bytes;
        std::size_t receivedBefore; // how much of `received` had come before this send
    };
    std::vector<std::uint8_t> received; // all the client took from the server
    std::vector<Send> sends;
};

// The server for the next connection, and for any made after it ends, which go on with the
// rest of the script. The sends it takes are acknowledged by the next bytes it sends. A
// connection used after the client closed it ends the program. The script is a series of
// steps, each a byte whose low three bits name it and whose other five give its size:
//   0  size + 1 bytes follow, which arrive together
//   1  (size × 10 + 1) ms of silence
//   2  silence until the client sends again after the server's last bytes
//   3  the server closes the connection
//   4  the connection is reset
//   5  from now on the server takes at most size + 1 bytes of each send
//   6  from now on every send fails, the connection broken
//   7  the client is woken with nothing to read
// After the last step the server is silent for good.
void PlayServer(ServerReach reach, std::span<const std::uint8_t> script);

// What went over the last connection so far.
const Wire& WireSoFar();

// How many servers have been looked up since the program began: every connection begins so,
// on a thread of its own.
int ServersLookedUp();
