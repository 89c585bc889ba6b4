#include "ModuleLibrary.h"

#include <dlfcn.h>

#include <cstdio>

namespace {

std::string Hex(unsigned int value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// A broken library could hand out a creator list that loops.
constexpr int kMaxCreators = 256;

}  // namespace

ModuleLibrary::~ModuleLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

bool ModuleLibrary::Load(const std::string& path, std::string& error) {
    // RTLD_LOCAL: the module's symbols stay its own; RTLD_NOW: a missing
    // symbol fails here rather than in the middle of a callback.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        error = "cannot load " + path + ": " + dlerror();
        return false;
    }
    auto fail = [&](const std::string& why) {
        error = path + ": " + why;
        modules_.clear();
        dlclose(handle_);
        handle_ = nullptr;
        return false;
    };

    auto getVersion = reinterpret_cast<GetVersionEntry>(dlsym(handle_, kGetVersionEntryName));
    auto getCreator = reinterpret_cast<GetModuleCreatorEntry>(dlsym(handle_, kGetModuleCreatorEntryName));
    if (getVersion == nullptr) return fail(std::string("no entry point ") + kGetVersionEntryName);
    if (getCreator == nullptr) return fail(std::string("no entry point ") + kGetModuleCreatorEntryName);

    // The version is checked before anything else of the library is touched:
    // another version may lay out its interfaces differently.
    const unsigned int version = getVersion();
    if (version != kLogicModuleVersion) {
        return fail("interface version " + Hex(version) + ", this host expects " + Hex(kLogicModuleVersion));
    }

    int count = 0;
    for (IModuleCreator* creator = getCreator(); creator != nullptr; creator = creator->next) {
        if (++count > kMaxCreators) return fail("the creator list does not end");
        const char* name = creator->GetName();
        if (name == nullptr || *name == '\0') return fail("a creator has no module name");
        IModule* module = creator->Create();
        if (module == nullptr) return fail(std::string("the creator of ") + name + " made no module");
        modules_.push_back({name, module});
    }
    if (modules_.empty()) return fail("the creator list is empty");
    return true;
}
