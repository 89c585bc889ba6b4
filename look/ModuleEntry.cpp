// The library's two exported entry points and its creator list.
#include <new>

#include "LookSystem.h"

#define LOOK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
constexpr unsigned int kLookModuleVersion = 0x20010011u;
static_assert(kLookModuleVersion == kLogicModuleVersion, "the host expects this interface version");
}  // namespace

// Zero-initialised before any constructor runs, so the creator below always
// finds a valid (empty) list.
IModuleCreator* g_moduleCreators = nullptr;

LookSystemModuleCreator::LookSystemModuleCreator(IModuleCreator*& listHead)
    : IModuleCreator(listHead) {
    listHead = this;
}

const char* LookSystemModuleCreator::GetName() const { return "LookSystem"; }

IModule* LookSystemModuleCreator::Create() {
    if (module == nullptr) {
        // No exception may leave the library: a failed allocation gives null.
        module = new (std::nothrow) LookSystem();
    }
    return module;
}

namespace {
// Its destructor (run at unload) shuts down and frees the module it made.
LookSystemModuleCreator s_lookSystemCreator(g_moduleCreators);
}  // namespace

LOOK_EXPORT unsigned int QvGameLogic_GetVersion() { return kLookModuleVersion; }

LOOK_EXPORT IModuleCreator* QvGameLogic_GetModuleCreator() { return g_moduleCreators; }
