#include "ProgramDefaults.h"

#ifndef LOOK_MODULE_DEFAULT_PATH
#define LOOK_MODULE_DEFAULT_PATH "libLookModule.so"
#endif
#ifndef LOOK_EXAMPLES_DEFAULT_DIR
#define LOOK_EXAMPLES_DEFAULT_DIR "examples"
#endif

WorldOptions DefaultWorldOptions() {
    WorldOptions options;
    options.modulePath = LOOK_MODULE_DEFAULT_PATH;
    options.examplesDir = LOOK_EXAMPLES_DEFAULT_DIR;
    return options;
}
