// lookhost world: a whole world of server processes on one machine. It
// starts a private redis-server (unless given one), one `lookhost serve`
// per server, waits until every server is ready, prints the Redis address,
// and on SIGINT or SIGTERM stops everything it started.
#pragma once

#include <ostream>

// argv[1] is "world". The exit status: 0 after a stop asked for by a
// signal, 1 when something could not start or a server ended by itself, 2
// for a usage error.
int RunWorldCommand(int argc, char** argv, std::ostream& out, std::ostream& err);
