// lookhost demo: the look demo of the examples folder.
#include <exception>
#include <iostream>

#include "CommandLine.h"
#include "Commands.h"
#include "Demo.h"
#include "ProgramDefaults.h"

int DemoCommand(const CommandArguments& args) {
    WorldOptions options = DefaultWorldOptions();
    std::vector<std::string> operands;
    std::string error;
    if (!ParseWorldArguments(args, options, operands, error)) return UsageError(error);
    if (!operands.empty()) return UsageError("demo takes no operand: '" + operands.front() + "'");
    try {
        return RunDemo(options, std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "lookhost: " << e.what() << "\n";
        return 1;
    }
}
