// The look demo: a world of two servers declared and filled from the XML
// files of an examples folder, the look module loaded into each, and a
// series of looks with the world pumped after each.
#pragma once

#include <ostream>

#include "CommandLine.h"

// Runs the demo, printing the traffic to out and failures to err. 0 when it
// ran; 1 when the module could not be loaded or started or the world could
// not be built from the examples.
int RunDemo(const WorldOptions& options, std::ostream& out, std::ostream& err);
