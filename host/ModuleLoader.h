// Module libraries as a game server loads them: open the library, check the
// interface version, walk the creator list and create every module.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "IModule.h"

namespace refhost {

struct CreatedModule {
    std::string name;
    IModule* module = nullptr;  // owned by its creator
};

// One loaded library. Destroying it closes the library, which runs the
// library's static destructors: each creator shuts and destroys its module.
class ModuleLibrary {
public:
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    const std::string& Path() const { return path_; }
    // The file actually opened: Path(), or the private copy made for it.
    const std::string& LoadedFrom() const { return loadedFrom_.empty() ? path_ : loadedFrom_; }
    unsigned int Version() const { return version_; }
    const std::vector<CreatedModule>& Modules() const { return modules_; }
    // True when code at address lies in this library (always false for a
    // library given by its entry points).
    bool Contains(const void* address) const;

private:
    friend class ModuleLoader;
    ModuleLibrary() = default;

    std::string path_;
    std::string loadedFrom_;  // the private copy actually opened, when one was made
    unsigned long long fileKey_[2] = {0, 0};  // device and inode of path_
    void* handle_ = nullptr;
    const void* base_ = nullptr;  // load address, for Contains
    unsigned int version_ = 0;
    std::vector<CreatedModule> modules_;
};

class ModuleLoader {
public:
    // Loads a library by path (dlopen, now-binding, local symbols), checks
    // the version and creates its modules. Servers of one world share a
    // process, but each must get its own module instances, as separate
    // server processes would: when the same file is already loaded, a
    // private copy of it is opened instead. Null with a clear error text when
    // the file cannot be loaded, an entry point is missing, the version is
    // not kLogicModuleVersion, the creator list is empty or broken, or a
    // creator yields no module or no name.
    static std::unique_ptr<ModuleLibrary> Load(const std::string& path, std::string& error);

    // The same checks and creation for entry points already in the process
    // (a module linked into the host); label names it in errors.
    static std::unique_ptr<ModuleLibrary> FromEntryPoints(GetVersionEntry getVersion,
                                                          GetModuleCreatorEntry getCreator,
                                                          const std::string& label,
                                                          std::string& error);

    // "0x20010011"
    static std::string FormatVersion(unsigned int version);

    // A creator list longer than this is taken as a loop.
    static constexpr std::size_t kMaxCreators = 1024;

private:
    static bool CreateModules(ModuleLibrary& library, GetVersionEntry getVersion,
                              GetModuleCreatorEntry getCreator, std::string& error);
};

}  // namespace refhost
