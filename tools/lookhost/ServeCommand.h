// lookhost serve: one game server of a world whose servers run as separate
// processes and meet in a shared Redis. It loads the look module, logs in
// the players of the examples folder assigned to its number (servers.ini),
// handles its inbox until SIGTERM or SIGINT, then logs its players out,
// saving them, and leaves.
#pragma once

#include <ostream>

// argv[1] is "serve". The exit status: 0 after a clean shutdown, 1 when the
// server could not start or lost its place, 2 for a usage error.
int RunServeCommand(int argc, char** argv, std::ostream& out, std::ostream& err);
