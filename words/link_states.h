// Each link state as both programs name it: the word the operator reads, the key lort writes
// for programs, and the exit status lort gives for it. One row a state, so that a state added
// or renamed is named everywhere at once.
#pragma once

#include "protocol/exchange.h"
#include "words/exit_statuses.h"

#include <string_view>

struct LinkStateNames {
    LinkState state;
    std::string_view word; // in the console's status label and lort's text output
    std::string_view key;  // in lort's JSON and CSV
    ExitStatus exitStatus; // lort's, for an exchange that ends in this state
};

// The row of the state.
const LinkStateNames& NamesOf(LinkState state);

// A watch's exchange that could not be made, the port lost: lort's word for people and its key
// for programs.
constexpr std::string_view ClosedWord = "нет линии";
constexpr std::string_view ClosedKey = "closed";
