// lookhost: runs look exchanges through the look module in a reference
// world of game servers and prints what crosses between the players.
#include <cstring>
#include <iostream>
#include <string>

#include "Demo.h"
#include "LookCommand.h"
#include "ServeCommand.h"
#include "WorldCommand.h"

namespace {

#ifndef LOOK_MODULE_DEFAULT_PATH
#define LOOK_MODULE_DEFAULT_PATH "libLookModule.so"
#endif
#ifndef LOOK_EXAMPLES_DEFAULT_DIR
#define LOOK_EXAMPLES_DEFAULT_DIR "examples"
#endif

const char kUsage[] =
    "usage: lookhost demo [--module PATH] [--examples DIR] [--json]\n"
    "       lookhost serve|world|look ... (servers as processes over Redis; COMMAND --help)\n"
    "       lookhost --help\n"
    "\n"
    "lookhost runs the look module the way a game server does. It builds a\n"
    "world of two servers in memory, loads the module library into each\n"
    "server (dlopen, a private copy per server), starts it with stand-ins for\n"
    "the item, container and system-information modules, reads the world\n"
    "from the XML files of the examples folder (class definitions in\n"
    "classes/, one data file per player in players/: Alice.xml, Bob.xml,\n"
    "Carol.xml; edit them to change what the looks show) and plays a series\n"
    "of looks, pumping the world after each:\n"
    "\n"
    "  1. Alice (server 1) looks at Bob's equipment (Bob is on server 2)\n"
    "  2. Alice looks at one of Bob's items by its \"WorldUID\"\n"
    "  3. Alice looks at Bob's charge item buff\n"
    "  4. Alice looks at Bob's VIP level\n"
    "  5. Alice looks at Dave, who does not exist (\"7920\", then \"7910\")\n"
    "  6. Alice looks at Carol, who is logged out; the look is kept with\n"
    "     Carol's record and answered when Carol logs in\n"
    "\n"
    "For every step it prints what each client sends, each message as it\n"
    "crosses between the players (sent, stored, delivered, with its route),\n"
    "and what each client receives: message ids with their names, texts as\n"
    "UTF-8, the player snapshot as indented XML, the item descriptions, and\n"
    "system-information ids with their arguments.\n"
    "\n"
    "options:\n"
    "  --module PATH  load this build of the module library instead of\n"
    "                 " LOOK_MODULE_DEFAULT_PATH "\n"
    "  --examples DIR read the world from this folder instead of\n"
    "                 " LOOK_EXAMPLES_DEFAULT_DIR "\n"
    "  --json         print the same traffic as JSON, one object per line:\n"
    "                 {\"event\": \"step\" | \"request\" | \"sent\" | \"stored\" |\n"
    "                 \"delivered\" | \"refused\" | \"dropped\" | \"client\" |\n"
    "                 \"sysinfo\" | \"login\" | \"logout\", ...}; message\n"
    "                 entries as {\"label\", \"type\", \"value\"}\n"
    "  -h, --help     show this text\n"
    "\n"
    "exit status: 0 when the demo ran, 1 when the module could not be loaded\n"
    "or started or a file of the examples folder could not be read, 2 for a\n"
    "usage error.\n";

int UsageError(const std::string& message) {
    std::cerr << "lookhost: " << message << "\n\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return UsageError("no command given");
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (command == "serve") return RunServeCommand(argc, argv, std::cout, std::cerr);
    if (command == "look") return RunLookCommand(argc, argv, std::cout, std::cerr);
    if (command == "world") return RunWorldCommand(argc, argv, std::cout, std::cerr);
    if (command != "demo") return UsageError("unknown command '" + command + "'");

    DemoOptions options;
    options.modulePath = LOOK_MODULE_DEFAULT_PATH;
    options.examplesDir = LOOK_EXAMPLES_DEFAULT_DIR;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--json") {
            options.json = true;
        } else if (arg == "--module") {
            if (i + 1 >= argc || std::strlen(argv[i + 1]) == 0) return UsageError("--module needs a path");
            options.modulePath = argv[++i];
        } else if (arg.rfind("--module=", 0) == 0 && arg.size() > 9) {
            options.modulePath = arg.substr(9);
        } else if (arg == "--examples") {
            if (i + 1 >= argc || std::strlen(argv[i + 1]) == 0) return UsageError("--examples needs a folder");
            options.examplesDir = argv[++i];
        } else if (arg.rfind("--examples=", 0) == 0 && arg.size() > 11) {
            options.examplesDir = arg.substr(11);
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else {
            return UsageError("unknown option '" + arg + "'");
        }
    }
    try {
        return RunDemo(options, std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "lookhost: " << e.what() << "\n";
        return 1;
    }
}
