// look_soak: a million looks through the look module in a world of a
// thousand players on four servers, players logging in and out meanwhile;
// prints looks per second, the resident set size as it goes and every
// look's ending. Exits 1 when requests and endings do not balance.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "SoakRun.h"

namespace {

#ifndef LOOK_MODULE_DEFAULT_PATH
// The library path used when the build defines none and no --module is given.
#define LOOK_MODULE_DEFAULT_PATH "libLookModule.so"
#endif

const char kUsage[] =
    "usage: look_soak [--module PATH] [--looks N] [--players N] [--servers N] [--seed N]\n"
    "                 [--report-every N] [--micros-per-look N]\n"
    "exit status: 0 when every look ended (answered, refused or dropped with a\n"
    "reason) and nothing is left in the world, 1 when not, 2 for a usage error.\n";

// Succeeds only when strtoull consumes the whole text as a decimal number: "12" is read, while
// "12x", an empty string and a missing value fail.
bool ReadNumber(const char* text, unsigned long long& out) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    out = std::strtoull(text, &end, 10);
    return *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    SoakOptions options;
    options.modulePath = LOOK_MODULE_DEFAULT_PATH;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The word after the option, or null when the option is the last word.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        unsigned long long number = 0;
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--module" && value != nullptr) {
            options.modulePath = value;
        } else if (!ReadNumber(value, number)) {
            std::cerr << "look_soak: " << arg << " needs a number\n" << kUsage;
            return 2;
        } else if (arg == "--looks") {
            options.looks = number;
        } else if (arg == "--players") {
            // The unsigned value is cast to int.
            options.players = static_cast<int>(number);
        } else if (arg == "--servers") {
            options.servers = static_cast<int>(number);
        } else if (arg == "--seed") {
            options.seed = number;
        } else if (arg == "--report-every") {
            options.reportEvery = number;
        } else if (arg == "--micros-per-look") {
            options.microsPerLook = number;
        } else {
            std::cerr << "look_soak: unknown option " << arg << "\n" << kUsage;
            return 2;
        }
        // Skips the value word that the option consumed.
        ++i;
    }
    std::cout << "look_soak: " << options.looks << " looks, " << options.players << " players on "
              << options.servers << " servers, seed " << options.seed << "\n";
    SoakResult result;
    std::string error;
    if (!RunSoak(options, result, std::cout, error)) {
        std::cerr << "look_soak: " << error << "\n";
        // A world that cannot be built exits with 2, the same status as a usage error, which keeps
        // it apart from 1 for an unbalanced run.
        return 2;
    }
    PrintSoakResult(result, std::cout);
    return result.Balanced() ? 0 : 1;
}
