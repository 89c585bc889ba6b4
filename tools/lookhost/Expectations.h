// A step's expectations held against what the clients received during it.
#pragma once

#include <string>
#include <vector>

#include "CVarList.h"
#include "Scenario.h"

// A list that reached a player's client: a client message, or system
// information with its arguments.
struct Arrival {
    std::u16string player;
    bool sysInfo = false;
    CVarList list;       // the message, or the information's arguments
    int infoKind = 0;    // information only
    std::string textId;  // information only
};

// The outcome of one expectation.
struct CheckResult {
    int line = 0;
    std::string expected;  // "Alice's client receives 20500 equipment look"
    bool passed = false;
    std::string failure;   // why not, when not passed
};

// Each player's arrivals, in order, against the expectations for that
// player, in the order written: one result per expectation, in the order
// written, then one (at the line of the <Expect>) that nothing else arrived.
std::vector<CheckResult> CheckArrivals(const StepExpectations& expect, const std::vector<Arrival>& arrivals);
