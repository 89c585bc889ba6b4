// A module library whose one module refuses to start: Init writes two lines
// and returns false. AfterInit would write a line of its own.
#include "IKernel.h"
#include "IModule.h"

namespace {

class FailingModule : public IModule {
public:
    bool Init(IKernel* kernel) override {
        kernel->Trace("FailingInitSystem: missing resource");
        kernel->Echo("FailingInitSystem: not started");
        return false;
    }
    bool AfterInit(IKernel* kernel) override {
        kernel->Trace("FailingInitSystem: AfterInit ran");
        return true;
    }
};

class Creator : public IModuleCreator {
public:
    Creator() : IModuleCreator(nullptr) {}
    const char* GetName() const override { return "FailingInitSystem"; }
    IModule* Create() override {
        if (module == nullptr) module = new FailingModule();
        return module;
    }
};

Creator g_creator;

}  // namespace

extern "C" unsigned int QvGameLogic_GetVersion() { return kLogicModuleVersion; }
extern "C" IModuleCreator* QvGameLogic_GetModuleCreator() { return &g_creator; }
