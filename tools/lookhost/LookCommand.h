// lookhost look: one look asked in a running world of server processes, as
// the asking player's client asks it: the request goes to the asker's
// server through Redis, and what the asker's client receives for it is
// printed.
#pragma once

#include <ostream>

// argv[1] is "look". The exit status: 0 when the asker's client received an
// answer (a client message or system information), 3 when none came within
// the timeout, 1 when the asker is not online or Redis cannot be reached,
// 2 for a usage error.
int RunLookCommand(int argc, char** argv, std::ostream& out, std::ostream& err);
