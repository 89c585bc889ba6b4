// Plays a scenario: builds its world of servers with the look module loaded
// into each and its players read from the examples folder, then plays its
// steps, pumping the world after each action, and holds what the clients
// receive against the expectations.
#pragma once

#include <ostream>
#include <string>

#include "CommandLine.h"
#include "Scenario.h"

struct RunPresentation {
    std::string heading;     // the first line(s) of the readable heading, without the final newline
    // True: print every check and the scenario's summary line, and fail the
    // run on an unmet expectation. False (a show of the world, which may
    // have been edited): only a note on err when some were not met.
    bool showChecks = true;
};

// Prints the traffic to out (text, or JSON lines with options.json) and
// failures to err. 0 when the run went through and, with showChecks, every
// expectation was met; 1 otherwise, or when the world could not be built
// (the store file, the module, the examples folder). With options.storePath
// the world's players are kept in that file: the players it knows are
// logged in from it rather than read from their data, and are saved there
// when the run ends.
int RunScenario(const Scenario& scenario, const WorldOptions& options, const RunPresentation& presentation,
                std::ostream& out, std::ostream& err);
