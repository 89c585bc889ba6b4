#include "ProgramDefaults.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "IModule.h"

namespace fs = std::filesystem;

namespace {

// Paths relative to the folder of the program, given by the build.
struct Layout {
    const char* module;
    const char* examples;
};

const Layout kLayouts[] = {
    {LOOK_INSTALLED_MODULE, LOOK_INSTALLED_EXAMPLES},  // cmake --install: bin/, lib/, share/
    {LOOK_BUILD_MODULE, LOOK_BUILD_EXAMPLES},          // the build tree
};

// The folder of the running program; the current folder when the system
// does not tell.
fs::path ProgramFolder() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::current_path(error) : program.parent_path();
}

// An absolute path without "..", links resolved as far as they exist.
std::string Clean(const fs::path& path) {
    std::error_code error;
    const fs::path clean = fs::weakly_canonical(path, error);
    return (error ? path.lexically_normal() : clean).string();
}

}  // namespace

WorldOptions DefaultWorldOptions() {
    const fs::path folder = ProgramFolder();
    // The first layout whose module is there; the installed one when none
    // is, so that the load error names where an installed module belongs.
    const Layout* chosen = &kLayouts[0];
    for (const Layout& layout : kLayouts) {
        std::error_code error;
        if (fs::is_regular_file(folder / layout.module, error)) {
            chosen = &layout;
            break;
        }
    }
    WorldOptions options;
    options.modulePath = Clean(folder / chosen->module);
    options.examplesDir = Clean(folder / chosen->examples);
    return options;
}

std::string VersionText() {
    char version[64];
    std::snprintf(version, sizeof version, "module interface version 0x%08x", kLogicModuleVersion);
    return std::string("lookhost " LOOK_VERSION "\n") + version + "\n";
}
