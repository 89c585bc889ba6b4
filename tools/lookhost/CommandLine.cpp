/*
 * Parses the options shared by every lookhost command that runs a world, and writes usage errors
 * as one line. Each value option is a row of kValueOptions that points at the WorldOptions member
 * it fills. ParseWorldArguments tries every word against every row, in both the separate-word and
 * the "=" forms. Both error printers return kUsageExit, so a command can return their result
 * directly.
 */
#include "CommandLine.h"

#include <iostream>

namespace {

// One row per option taking a value; `value` is a pointer to the WorldOptions member that receives
// the text.
struct ValueOption {
    const char* name;     // "--module"
    const char* missing;  // the usage error when the value is missing
    std::string WorldOptions::*value;
};

const ValueOption kValueOptions[] = {
    {"--module", "--module needs a path", &WorldOptions::modulePath},
    {"--examples", "--examples needs a folder", &WorldOptions::examplesDir},
    {"--store", "--store needs a file", &WorldOptions::storePath},
};

}  // namespace

bool ParseWorldArguments(const std::vector<std::string>& args, WorldOptions& options,
                         std::vector<std::string>& operands, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            // Every word after "--" becomes an operand, even one starting with "-", and parsing
            // stops there.
            operands.insert(operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            return true;
        }
        if (arg == "--json") {
            options.json = true;
            continue;
        }
        // An empty word and a lone "-" are operands, not options.
        if (arg.empty() || arg[0] != '-' || arg == "-") {
            operands.push_back(arg);
            continue;
        }
        bool known = false;
        for (const ValueOption& option : kValueOptions) {
            const std::string name = option.name;
            std::string value;
            if (arg == name) {
                // When the option is the last word, `value` stays empty and the check below
                // reports the row's `missing` text.
                if (i + 1 < args.size()) value = args[++i];
            } else if (arg.compare(0, name.size() + 1, name + "=") == 0) {
                value = arg.substr(name.size() + 1);
            } else {
                continue;
            }
            if (value.empty()) {
                error = option.missing;
                return false;
            }
            options.*option.value = value;
            known = true;
            break;
        }
        if (!known) {
            error = "unknown option '" + arg + "'";
            return false;
        }
    }
    return true;
}

int CommandUsageError(std::ostream& err, const char* command, const std::string& message) {
    err << "lookhost " << command << ": " << message << "; see lookhost " << command << " --help\n";
    return kUsageExit;
}

int UsageError(const std::string& message) {
    std::cerr << "lookhost: " << message << "; see lookhost --help\n";
    return kUsageExit;
}
