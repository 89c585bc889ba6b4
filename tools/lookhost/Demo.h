// The look demo: a world of two servers declared and filled from the XML
// files of an examples folder, the look module loaded into each, and a
// series of looks with the world pumped after each.
#pragma once

#include <ostream>
#include <string>

struct DemoOptions {
    std::string modulePath;   // the module library to load
    std::string examplesDir;  // holds classes/*.xml and players/*.xml
    std::string storePath;    // the world's store file; empty: in memory
    bool json = false;        // JSON lines instead of readable text
};

// Runs the demo, printing the traffic to out and failures to err. 0 when it
// ran; 1 when the store file cannot be used, the module could not be loaded
// or started, or the world could not be built from the examples.
int RunDemo(const DemoOptions& options, std::ostream& out, std::ostream& err);
