// The logic modules of one server: registered by name, loaded from module
// libraries or given by the host, started (Init, then AfterInit) and shut,
// with the sibling stand-ins the look module needs.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "IKernel.h"
#include "IModule.h"
#include "host/CallbackRegistry.h"
#include "host/HostLog.h"
#include "host/ModuleLoader.h"
#include "host/SiblingStandIns.h"

namespace refhost {

// Outcome of one module's start.
struct ModuleStart {
    std::string name;
    bool init = false;        // Init returned true
    bool afterInit = false;   // AfterInit ran and returned true (only after a good Init)
    std::vector<LogLine> initLines;  // what the module wrote while in Init
};

struct StartReport {
    std::vector<ModuleStart> modules;  // in registration order
    bool AllStarted() const;
    const ModuleStart* Find(const std::string& name) const;
};

// What a server's start-up with one module library came to.
struct LibraryStart {
    std::string error;   // why the library was not loaded; empty when it was
    StartReport report;  // the modules started in this round, stand-ins included
    // The library was loaded and every module started.
    bool Ok() const { return error.empty() && report.AllStarted(); }
    // Why not, for a person to read: the load error, or a line for each
    // module that did not start ("NAME: Init failed") followed by the lines
    // it wrote in Init, indented. Empty when Ok().
    std::string Problem() const;
};

class ModuleHost {
public:
    // Modules are started with `kernel`; loads, refusals and failed starts
    // are noted in `log`; at shut, the callbacks whose code lies in a loaded
    // library are dropped from `callbacks`.
    ModuleHost(IKernel& kernel, ServerLog& log, CallbackRegistry& callbacks);
    ~ModuleHost();  // Shut()
    ModuleHost(const ModuleHost&) = delete;
    ModuleHost& operator=(const ModuleHost&) = delete;

    // Registers a module by name (not owned / owned); false when the name is
    // empty or taken or the module is null.
    bool Add(const std::string& name, IModule* module);
    bool Add(const std::string& name, std::unique_ptr<IModule> module);
    // Registers the sibling stand-ins chosen by `which` under their module
    // names; the ones already installed are kept.
    void InstallStandIns(unsigned which);
    ItemBaseStandIn* StandInItemBase() { return itemBase_.get(); }
    ContainerBaseStandIn* StandInContainerBase() { return containerBase_.get(); }
    SysInfoStandIn* StandInSysInfo() { return sysInfo_.get(); }

    // Loads a library and registers its modules (not yet started). False
    // with error set when it cannot be loaded or a module name is taken.
    bool LoadLibrary(const std::string& path, std::string& error);
    bool LoadEntryPoints(GetVersionEntry getVersion, GetModuleCreatorEntry getCreator,
                         const std::string& label, std::string& error);

    // Init on every module not started yet, in registration order, then
    // AfterInit on each whose Init returned true.
    StartReport Start();
    // A server's start-up with one module library: installs the stand-ins
    // chosen by `standIns`, loads the library, then Start(). When the
    // library cannot be loaded nothing is started.
    LibraryStart StartLibrary(const std::string& path, unsigned standIns);
    // Shut on every started module in reverse order, drops the callbacks of
    // loaded libraries and closes the libraries in reverse load order.
    void Shut();

    IModule* Find(const char* name) const;  // null when unknown
    std::vector<std::string> Names() const;

private:
    struct Entry {
        std::string name;
        IModule* module = nullptr;
        std::unique_ptr<IModule> owned;  // when the host owns it
        ModuleLibrary* library = nullptr;
        enum class State { Registered, InitFailed, Started, Shut } state = State::Registered;
    };

    // Registers a loaded library's modules; notes and refuses a null library
    // or one whose module names are taken (the library is then closed).
    bool Adopt(std::unique_ptr<ModuleLibrary> library, std::string& error);
    void Note(const std::string& text) { log_.Add(LogKind::Host, text.c_str()); }

    IKernel& kernel_;
    ServerLog& log_;
    CallbackRegistry& callbacks_;
    std::vector<std::unique_ptr<ModuleLibrary>> libraries_;
    std::vector<Entry> modules_;
    std::unique_ptr<ItemBaseStandIn> itemBase_;
    std::unique_ptr<ContainerBaseStandIn> containerBase_;
    std::unique_ptr<SysInfoStandIn> sysInfo_;
};

}  // namespace refhost
