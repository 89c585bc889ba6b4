// Loading a logic-module library the way a game server does: dlopen, the
// version check, the creator list, one module per creator.
#pragma once

#include <string>
#include <vector>

#include "IModule.h"

struct LoadedModule {
    std::string name;
    IModule* module;  // owned by its creator inside the library
};

class ModuleLibrary {
public:
    ModuleLibrary() = default;
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;
    // Closes the library: its creators shut down and destroy their modules.
    ~ModuleLibrary();

    // Opens the library at path, checks QvGameLogic_GetVersion against
    // kLogicModuleVersion and creates the module of every creator in the
    // list. False, with error saying why, when any step fails; the library
    // is then closed again.
    bool Load(const std::string& path, std::string& error);

    const std::vector<LoadedModule>& Modules() const { return modules_; }

private:
    void* handle_ = nullptr;
    std::vector<LoadedModule> modules_;
};
