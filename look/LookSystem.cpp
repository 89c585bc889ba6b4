// LookSystem's life cycle: finding the sibling modules, shutting down.
#include "LookSystem.h"

#include <string>

#include "TextConversion.h"

LookSystem* g_lookSystem = nullptr;
ISysInfoSystem* g_sysInfoSystem = nullptr;

namespace {
// Lines reported for the three lookups of Init, in lookup order.
constexpr int kItemBaseLine = 74;
constexpr int kContainerBaseLine = 75;
constexpr int kSysInfoLine = 76;

void ReportMissingModule(IKernel* kernel, const char* moduleName, int line) {
    const std::string message = std::string("Not exist ") + moduleName + " module!";
    const std::string location = std::string(".\\LookSystem") + " (" + FormatInt(line) + ")";
    kernel->Trace(message.c_str());
    kernel->Trace(location.c_str());
    kernel->Echo(message.c_str());
    kernel->Echo(location.c_str());
}
}  // namespace

bool LookSystem::Init(IKernel* kernel) {
    // Set first: the callbacks reach the module only through this pointer.
    g_lookSystem = this;
    try {
        itemBaseModule = static_cast<IItemBaseSystem*>(kernel->GetLogicModule(kItemBaseSystemName));
        if (itemBaseModule == nullptr) {
            ReportMissingModule(kernel, kItemBaseSystemName, kItemBaseLine);
            return false;
        }
        containerBaseModule =
            static_cast<IContainerBaseSystem*>(kernel->GetLogicModule(kContainerBaseSystemName));
        if (containerBaseModule == nullptr) {
            ReportMissingModule(kernel, kContainerBaseSystemName, kContainerBaseLine);
            return false;
        }
        g_sysInfoSystem = static_cast<ISysInfoSystem*>(kernel->GetLogicModule(kSysInfoSystemName));
        if (g_sysInfoSystem == nullptr) {
            ReportMissingModule(kernel, kSysInfoSystemName, kSysInfoLine);
            return false;
        }
        return true;
    } catch (...) {
        // Only running out of memory while reporting can get here.
        return false;
    }
}

bool LookSystem::Shut() { return true; }
