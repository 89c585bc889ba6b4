// Where lookhost finds the module library and the examples folder when the
// command line does not say: relative to the program's own file, in the
// build tree and in an installed tree alike, so that either can be moved.
#pragma once

#include <string>

#include "CommandLine.h"

// The default module and examples folder, as absolute paths; json off.
WorldOptions DefaultWorldOptions();

// "lookhost 1.0" and the module interface version it loads, two lines.
std::string VersionText();
