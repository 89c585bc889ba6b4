// The look demo: a world of two servers built in code, the look module
// loaded into each, and a series of looks with the world pumped after each.
#pragma once

#include <ostream>
#include <string>

struct DemoOptions {
    std::string modulePath;  // the module library to load
    bool json = false;       // JSON lines instead of readable text
};

// Runs the demo, printing the traffic to out and failures to err. 0 when it
// ran; 1 when the module could not be loaded or started.
int RunDemo(const DemoOptions& options, std::ostream& out, std::ostream& err);
