// Where lookhost finds the module library and the examples folder when the
// command line does not say.
#pragma once

#include "CommandLine.h"

// The default module and examples folder; json off.
WorldOptions DefaultWorldOptions();
