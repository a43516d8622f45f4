// A network of the test's own: the process, and every thread and program it starts after,
// in a network namespace where loopback is the one network, so that the test can make it stop
// carrying packets, with nftables, and carry them again, without touching the machine's.
#pragma once

#include <cstdint>
#include <vector>

namespace private_network
{

// Moves the calling thread, and what it starts from now on, into a network namespace of its
// own with loopback up. As root any time; otherwise (in a user namespace of its own) only
// before the process has a second thread. Throws std::runtime_error where the system refuses.
void Enter();

// From now on loopback drops every packet, as a network that stops carrying them does: nothing
// is reset or closed, and what is sent waits for an acknowledgement that does not come.
void Stall();
// From now on loopback drops every packet to TCP port `port` whose data begins with `data`, and
// each time it is sent again: a network that loses one message, while the rest of the
// conversation, the connection's start among it, gets through.
void Lose(std::uint16_t port, const std::vector<std::uint8_t>& data);
// Every packet passes again.
void Heal();

} // namespace private_network
