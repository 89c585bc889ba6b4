// lookhost demo: the scenario scenarios/demo.xml of the examples folder,
// shown without its checks (lookhost run checks it).
#include <sys/stat.h>

#include <exception>
#include <iostream>

#include "CommandLine.h"
#include "Commands.h"
#include "ProgramDefaults.h"
#include "ScenarioReader.h"
#include "ScenarioRun.h"

int DemoCommand(const CommandArguments& args) {
    WorldOptions options = DefaultWorldOptions();
    std::vector<std::string> operands;
    std::string error;
    if (!ParseWorldArguments(args, options, operands, error)) return UsageError(error);
    if (!operands.empty()) return UsageError("demo takes no operand: '" + operands.front() + "'");

    struct stat info {};
    if (::stat(options.examplesDir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::cerr << "lookhost: cannot build the world from the examples: no examples folder at '"
                  << options.examplesDir << "'\n";
        return 1;
    }
    // A missing file of the examples folder stops the demo like any other;
    // a malformed scenario is a usage error, as for lookhost run.
    const std::string file = options.examplesDir + "/scenarios/demo.xml";
    if (::stat(file.c_str(), &info) != 0) {
        std::cerr << "lookhost: cannot build the world from the examples: " << file << ": not found\n";
        return 1;
    }
    Scenario scenario;
    if (!ReadScenario(file, scenario, error)) {
        std::cerr << "lookhost: " << error << "\n";
        return kUsageExit;
    }
    RunPresentation presentation;
    presentation.heading = "lookhost demo: look module " + options.modulePath;
    presentation.showChecks = false;
    try {
        return RunScenario(scenario, options, presentation, std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "lookhost: " << e.what() << "\n";
        return 1;
    }
}
