// lookhost run FILE: one scenario file, with every check shown.
#include <exception>
#include <iostream>

#include "CommandLine.h"
#include "Commands.h"
#include "ProgramDefaults.h"
#include "ScenarioReader.h"
#include "ScenarioRun.h"

int RunCommand(const CommandArguments& args) {
    // The defaults taken from the program's location come first, so the options parsed next can
    // override them.
    WorldOptions options = DefaultWorldOptions();
    std::vector<std::string> operands;
    std::string error;
    if (!ParseWorldArguments(args, options, operands, error)) return UsageError(error);
    if (operands.empty()) return UsageError("run needs a scenario file");
    // Exactly one operand is taken; the message names the first extra one.
    if (operands.size() > 1) return UsageError("run takes one scenario file, not also '" + operands[1] + "'");

    Scenario scenario;
    if (!ReadScenario(operands.front(), scenario, error)) {
        std::cerr << "lookhost: " << error << "\n";
        // A scenario file that is missing, malformed or wrong exits with the usage status, not 1.
        return kUsageExit;
    }
    RunPresentation presentation;
    // For "a.xml" titled "Demo" this is "lookhost run: a.xml (Demo)" and, on a second line, "
    // look module " with the module path; an empty title adds no parentheses.
    presentation.heading = "lookhost run: " + scenario.file +
                           (scenario.title.empty() ? std::string() : " (" + scenario.title + ")") +
                           "\n  look module " + options.modulePath;
    // Otherwise RunScenario's return is the exit status; any std::exception escaping it is
    // reported and exits 1.
    try {
        return RunScenario(scenario, options, presentation, std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "lookhost: " << e.what() << "\n";
        return 1;
    }
}
