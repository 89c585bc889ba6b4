#include "ModuleLoader.h"

#include <dlfcn.h>

#include <cstdio>
#include <set>

ModuleLibrary::~ModuleLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

bool ModuleLibrary::Contains(const void* address) const {
    if (base_ == nullptr || address == nullptr) return false;
    Dl_info info;
    return dladdr(address, &info) != 0 && info.dli_fbase == base_;
}

std::string ModuleLoader::FormatVersion(unsigned int version) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", version);
    return buffer;
}

bool ModuleLoader::CreateModules(ModuleLibrary& library, GetVersionEntry getVersion,
                                 GetModuleCreatorEntry getCreator, std::string& error) {
    const std::string& label = library.path_;
    library.version_ = getVersion();
    if (library.version_ != kLogicModuleVersion) {
        error = label + ": interface version " + FormatVersion(library.version_) +
                ", the host expects " + FormatVersion(kLogicModuleVersion);
        return false;
    }
    IModuleCreator* creator = getCreator();
    if (creator == nullptr) {
        error = label + ": the creator list is empty";
        return false;
    }
    std::set<const IModuleCreator*> seen;
    for (; creator != nullptr; creator = creator->next) {
        if (!seen.insert(creator).second || seen.size() > kMaxCreators) {
            error = label + ": the creator list loops";
            return false;
        }
        const char* name = creator->GetName();
        if (name == nullptr || *name == '\0') {
            error = label + ": a creator has no module name";
            return false;
        }
        IModule* module = creator->Create();
        if (module == nullptr) {
            error = label + ": the creator of " + name + " made no module";
            return false;
        }
        library.modules_.push_back(CreatedModule{name, module});
    }
    return true;
}

std::unique_ptr<ModuleLibrary> ModuleLoader::Load(const std::string& path, std::string& error) {
    error.clear();
    std::unique_ptr<ModuleLibrary> library(new ModuleLibrary());
    library->path_ = path;
    dlerror();
    library->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library->handle_ == nullptr) {
        const char* reason = dlerror();
        error = "cannot load module library " + path + ": " + (reason != nullptr ? reason : "unknown error");
        return nullptr;
    }
    void* versionSymbol = dlsym(library->handle_, kGetVersionEntryName);
    void* creatorSymbol = dlsym(library->handle_, kGetModuleCreatorEntryName);
    const char* missing = versionSymbol == nullptr ? kGetVersionEntryName
                          : creatorSymbol == nullptr ? kGetModuleCreatorEntryName
                                                     : nullptr;
    if (missing != nullptr) {
        error = path + ": no entry point " + missing;
        return nullptr;
    }
    Dl_info info;
    if (dladdr(versionSymbol, &info) != 0) library->base_ = info.dli_fbase;
    auto getVersion = reinterpret_cast<GetVersionEntry>(versionSymbol);
    auto getCreator = reinterpret_cast<GetModuleCreatorEntry>(creatorSymbol);
    if (!CreateModules(*library, getVersion, getCreator, error)) return nullptr;
    return library;
}

std::unique_ptr<ModuleLibrary> ModuleLoader::FromEntryPoints(GetVersionEntry getVersion,
                                                             GetModuleCreatorEntry getCreator,
                                                             const std::string& label,
                                                             std::string& error) {
    error.clear();
    if (getVersion == nullptr || getCreator == nullptr) {
        error = label + ": no entry point " +
                (getVersion == nullptr ? kGetVersionEntryName : kGetModuleCreatorEntryName);
        return nullptr;
    }
    std::unique_ptr<ModuleLibrary> library(new ModuleLibrary());
    library->path_ = label;
    if (!CreateModules(*library, getVersion, getCreator, error)) return nullptr;
    return library;
}
