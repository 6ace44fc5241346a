#pragma once

#include "CliOptions.h"

namespace cli {

class Context;

// A command of the command line: its name, how many arguments it takes and
// what runs it.
struct Command {
    const char* name;
    int least;  // arguments, at least
    int most;   // and at most
    int (*run)(Context& c);
};

// The command the options' words name, with their count checked. Throws
// UsageError.
const Command& commandOf(const Options& o);

}  // namespace cli
