// Logic modules and the creators a module library hands to the host.
#pragma once

class IKernel;

class IModule {
public:
    virtual ~IModule() = default;
    virtual bool Init(IKernel* /*kernel*/) { return true; }
    virtual bool AfterInit(IKernel* /*kernel*/) { return true; }
    virtual bool Shut() { return true; }
};

// One creator per logic module of a library; the library's creators form a
// singly linked list whose head the library exports.
class IModuleCreator {
public:
    explicit IModuleCreator(IModuleCreator* nextCreator) : next(nextCreator), module(nullptr) {}

    virtual const char* GetName() const = 0;

    // A creator owns the module it made: shut it down and destroy it.
    virtual ~IModuleCreator() {
        if (module != nullptr) {
            module->Shut();
            delete module;
            module = nullptr;
        }
    }

    virtual IModule* Create() = 0;

    IModuleCreator* next;
    IModule* module;
};

// Interface version that a module library reports and a host expects.
constexpr unsigned int kLogicModuleVersion = 0x20010011u;

// The two entry points every module library exports (unmangled names).
using GetVersionEntry = unsigned int (*)();
using GetModuleCreatorEntry = IModuleCreator* (*)();
constexpr const char* kGetVersionEntryName = "QvGameLogic_GetVersion";
constexpr const char* kGetModuleCreatorEntryName = "QvGameLogic_GetModuleCreator";
