#include "host/ModuleHost.h"

#include <algorithm>
#include <utility>

namespace refhost {

bool StartReport::AllStarted() const {
    // An empty report counts as all started.
    return std::all_of(modules.begin(), modules.end(),
                       [](const ModuleStart& m) { return m.init && m.afterInit; });
}

const ModuleStart* StartReport::Find(const std::string& name) const {
    for (const ModuleStart& m : modules) {
        if (m.name == name) return &m;
    }
    return nullptr;
}

std::string LibraryStart::Problem() const {
    // A load error stands alone, since nothing was started.
    if (!error.empty()) return error;
    std::string problem;
    for (const ModuleStart& m : report.modules) {
        if (m.init && m.afterInit) continue;
        // The indented lines are always those written in Init, even under an AfterInit failure.
        problem += m.name + (m.init ? ": AfterInit failed\n" : ": Init failed\n");
        for (const LogLine& line : m.initLines) problem += "  " + line.Format() + "\n";
    }
    return problem;
}

ModuleHost::ModuleHost(IKernel& kernel, ServerLog& log, CallbackRegistry& callbacks)
    : kernel_(kernel), log_(log), callbacks_(callbacks) {}

ModuleHost::~ModuleHost() { Shut(); }

bool ModuleHost::Add(const std::string& name, IModule* module) {
    if (name.empty() || module == nullptr || Find(name.c_str()) != nullptr) return false;
    Entry entry;
    entry.name = name;
    entry.module = module;
    modules_.push_back(std::move(entry));
    return true;
}

bool ModuleHost::Add(const std::string& name, std::unique_ptr<IModule> module) {
    IModule* raw = module.get();
    // On refusal, module goes out of scope here and is destroyed. On success, ownership moves to
    // the entry just pushed.
    if (!Add(name, raw)) return false;
    modules_.back().owned = std::move(module);
    return true;
}

void ModuleHost::InstallStandIns(unsigned which) {
    if ((which & kStandInItemBase) != 0 && itemBase_ == nullptr) {
        itemBase_ = std::make_unique<ItemBaseStandIn>();
        if (!Add(kItemBaseSystemName, itemBase_.get())) itemBase_.reset();
    }
    if ((which & kStandInContainerBase) != 0 && containerBase_ == nullptr) {
        containerBase_ = std::make_unique<ContainerBaseStandIn>();
        if (!Add(kContainerBaseSystemName, containerBase_.get())) containerBase_.reset();
    }
    if ((which & kStandInSysInfo) != 0 && sysInfo_ == nullptr) {
        sysInfo_ = std::make_unique<SysInfoStandIn>();
        if (!Add(kSysInfoSystemName, sysInfo_.get())) sysInfo_.reset();
    }
}

IModule* ModuleHost::Find(const char* name) const {
    if (name == nullptr) return nullptr;
    for (const Entry& entry : modules_) {
        if (entry.name == name) return entry.module;
    }
    return nullptr;
}

std::vector<std::string> ModuleHost::Names() const {
    std::vector<std::string> names;
    for (const Entry& entry : modules_) names.push_back(entry.name);
    return names;
}

bool ModuleHost::Adopt(std::unique_ptr<ModuleLibrary> library, std::string& error) {
    if (library != nullptr) {
        for (const CreatedModule& created : library->Modules()) {
            if (Find(created.name.c_str()) != nullptr) {
                // The first clash closes the library before any of its modules is registered, so
                // modules_ is left unchanged.
                error = library->Path() + ": a module named " + created.name + " is already registered";
                library.reset();
                break;
            }
        }
    }
    // Both a clash and a null library from the loader end here, with error noted in the log.
    if (library == nullptr) {
        Note(error);
        return false;
    }
    for (const CreatedModule& created : library->Modules()) {
        Entry entry;
        entry.name = created.name;
        entry.module = created.module;
        entry.library = library.get();
        modules_.push_back(std::move(entry));
    }
    Note("loaded " + library->Path() + " (version " + ModuleLoader::FormatVersion(library->Version()) + ")");
    libraries_.push_back(std::move(library));
    return true;
}

bool ModuleHost::LoadLibrary(const std::string& path, std::string& error) {
    return Adopt(ModuleLoader::Load(path, error), error);
}

bool ModuleHost::LoadEntryPoints(GetVersionEntry getVersion, GetModuleCreatorEntry getCreator,
                                 const std::string& label, std::string& error) {
    return Adopt(ModuleLoader::FromEntryPoints(getVersion, getCreator, label, error), error);
}

StartReport ModuleHost::Start() {
    StartReport report;
    std::vector<std::size_t> started;  // indexes into modules_ of this round
    for (std::size_t i = 0; i < modules_.size(); ++i) {
        if (modules_[i].state != Entry::State::Registered) continue;
        // The log size before Init marks where this module's lines begin, so initLines holds
        // exactly what Init wrote.
        const std::size_t firstLine = log_.Lines().size();
        ModuleStart start;
        start.name = modules_[i].name;
        start.init = modules_[i].module->Init(&kernel_);
        start.initLines.assign(log_.Lines().begin() + static_cast<std::ptrdiff_t>(firstLine), log_.Lines().end());
        if (start.init) {
            modules_[i].state = Entry::State::Started;
            started.push_back(i);
        } else {
            modules_[i].state = Entry::State::InitFailed;
            // This note comes after initLines was copied, so it is not among the module's lines.
            Note("module " + start.name + ": Init failed");
        }
        report.modules.push_back(std::move(start));
    }
    // AfterInit runs only after every Init of the round, and only on modules whose Init returned
    // true.
    for (std::size_t i : started) {
        const bool ok = modules_[i].module->AfterInit(&kernel_);
        for (ModuleStart& start : report.modules) {
            if (start.name == modules_[i].name) start.afterInit = ok;
        }
        if (!ok) Note("module " + modules_[i].name + ": AfterInit failed");
    }
    return report;
}

LibraryStart ModuleHost::StartLibrary(const std::string& path, unsigned standIns) {
    LibraryStart start;
    InstallStandIns(standIns);
    if (LoadLibrary(path, start.error)) start.report = Start();
    return start;
}

void ModuleHost::Shut() {
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it) {
        // Modules whose Init failed are shut too, but entries still Registered were never
        // initialized and are skipped.
        if (it->state == Entry::State::Started || it->state == Entry::State::InitFailed) {
            it->module->Shut();
            it->state = Entry::State::Shut;
        }
    }
    // No call may reach a library's code once it is closed.
    callbacks_.DropCode([this](const void* code) {
        return std::any_of(libraries_.begin(), libraries_.end(),
                           [code](const auto& library) { return library->Contains(code); });
    });
    modules_.clear();
    while (!libraries_.empty()) libraries_.pop_back();  // closed in reverse load order
    itemBase_.reset();
    containerBase_.reset();
    sysInfo_.reset();
}

}  // namespace refhost
