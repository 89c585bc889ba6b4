// A module library that reports an interface version one above the host's.
#include "IModule.h"

namespace {

class Creator : public IModuleCreator {
public:
    Creator() : IModuleCreator(nullptr) {}
    const char* GetName() const override { return "WrongVersionSystem"; }
    IModule* Create() override {
        if (module == nullptr) module = new IModule();
        return module;
    }
};

Creator g_creator;

}  // namespace

extern "C" unsigned int QvGameLogic_GetVersion() { return kLogicModuleVersion + 1; }
extern "C" IModuleCreator* QvGameLogic_GetModuleCreator() { return &g_creator; }
