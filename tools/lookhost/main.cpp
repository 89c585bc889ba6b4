// lookhost: runs look exchanges through the look module in a reference
// world of game servers and prints what crosses between the players.
#include <iostream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "LookCommand.h"
#include "ProgramDefaults.h"
#include "ServeCommand.h"
#include "WorldCommand.h"

namespace {

// One entry of kCommands: main compares argv[1] with name, and PrintHelp prints the usage strings
// in table order.
struct Command {
    const char* name;
    const char* usage;  // what follows "lookhost " in the help's usage lines
    // Receives only the words after the command name; its return value becomes the process's exit
    // status.
    int (*run)(const CommandArguments& args);
    // When false, main looks through the arguments before any "--" for -h or --help and prints the
    // general help instead of calling run; when true, every word reaches run untouched.
    bool ownHelp;  // the command answers --help itself
};

// The commands of servers as separate processes read their own words.
template <int (*Run)(int, char**, std::ostream&, std::ostream&)>
int WithArgv(const char* name, const CommandArguments& args) {
    // Rebuilds argv as the process received it, so argv[1] is the command name that the Run
    // functions expect: "lookhost world --servers 3" gives args {"--servers","3"}, words
    // {"lookhost","world","--servers","3"} and argc 4.
    std::vector<std::string> words = {"lookhost", name};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // &word[0] is a writable char* into each string. The pointers stay valid because words is not
    // resized after this loop and lives until Run returns. The final nullptr keeps the C rule that
    // argv[argc] is null.
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    return Run(static_cast<int>(words.size()), argv.data(), std::cout, std::cerr);
}
// These adapters give the three process commands the Command::run signature, so they can sit in
// kCommands next to demo and run.
int ServeCommand(const CommandArguments& args) { return WithArgv<RunServeCommand>("serve", args); }
int WorldCommand(const CommandArguments& args) { return WithArgv<RunWorldCommand>("world", args); }
int LookCommand(const CommandArguments& args) { return WithArgv<RunLookCommand>("look", args); }

// One line per command.
const Command kCommands[] = {
    {"demo", "demo [--module PATH] [--examples DIR] [--store FILE] [--json]", DemoCommand, false},
    {"run", "run FILE [--module PATH] [--examples DIR] [--store FILE] [--json]", RunCommand, false},
    {"serve", "serve --server N --redis HOST:PORT [--examples DIR] ...  (see serve --help)", ServeCommand, true},
    {"world", "world [--servers N] [--redis HOST:PORT] ...  (see world --help)", WorldCommand, true},
    {"look", "look --from NAME --at NAME [--item ID | --buff | --vip] --redis HOST:PORT ...", LookCommand, true},
};

// The defaults come from DefaultWorldOptions, so the text shows the module path and examples
// folder actually used. The first usage line starts with "usage: ", and each later line gets seven
// spaces so the commands line up.
void PrintHelp(std::ostream& out) {
    const WorldOptions defaults = DefaultWorldOptions();
    const char* prefix = "usage: ";
    for (const Command& command : kCommands) {
        out << prefix << "lookhost " << command.usage << "\n";
        prefix = "       ";
    }
    out << prefix << "lookhost --help | --version\n"
        << "\n"
           "lookhost runs the look module the way a game server does. It builds a\n"
           "world of servers in memory (its players kept in a file with --store),\n"
           "loads the module library into each server (dlopen, a private copy per\n"
           "server), starts it with stand-ins for the item, container and\n"
           "system-information modules, reads the world from the XML files of the\n"
           "examples folder (class definitions in classes/, player data in\n"
           "players/) and plays the steps of a scenario, pumping the world after\n"
           "each action.\n"
           "\n"
           "  demo      plays scenarios/demo.xml of the examples folder:\n"
           "              1. Alice (server 1) looks at Bob's equipment (Bob is on\n"
           "                 server 2)\n"
           "              2. Alice looks at one of Bob's items by its \"WorldUID\"\n"
           "              3. Alice looks at Bob's charge item buff\n"
           "              4. Alice looks at Bob's VIP level\n"
           "              5. Alice looks at Dave, who does not exist (\"7920\",\n"
           "                 then \"7910\")\n"
           "              6. Alice looks at Carol, who is logged out; the look is\n"
           "                 kept with Carol's record and answered when Carol\n"
           "                 logs in\n"
           "            Edit the examples to change what the looks show: the demo\n"
           "            shows the world as it is, and only notes on stderr when\n"
           "            the scenario's expectations no longer hold.\n"
           "  run FILE  plays a scenario file (the format: the examples folder's\n"
           "            README.md) and holds what the clients received in each\n"
           "            step against what the file expects: prints each check\n"
           "            and a summary, and names the first unmet expectation on\n"
           "            stderr.\n"
           "  serve, world, look\n"
           "            run the servers as separate processes that meet in a\n"
           "            shared Redis: serve is one server process, world starts\n"
           "            several (and a private redis-server), look asks a look\n"
           "            as a player's client would. Each has its own --help; the\n"
           "            host guide's \"Running servers as processes\" says more.\n"
           "\n"
           "For every step it prints what each client sends, each message as it\n"
           "crosses between the players (sent, stored, delivered, with its route),\n"
           "the faults injected, and what each client receives: message ids with\n"
           "their names, texts as UTF-8, the player snapshot as indented XML, the\n"
           "item descriptions, and system-information ids with their arguments.\n"
           "\n"
           "options:\n"
           "  --module PATH  load this build of the module library instead of\n"
           "                 "
        << defaults.modulePath
        << "\n"
           "  --examples DIR read the world from this folder instead of\n"
           "                 "
        << defaults.examplesDir
        << "\n"
           "  --store FILE   keep the players in this SQLite file (made when missing):\n"
           "                 their records, the objects of those logged out and the\n"
           "                 messages stored for them. Players still online when\n"
           "                 the run ends are logged out and saved. The next run\n"
           "                 knows them: a player the scenario has online logs in\n"
           "                 with her saved objects instead of being read from her\n"
           "                 file, one it has logged out stays so and gets what was\n"
           "                 stored for her at her login; players of the file that\n"
           "                 the scenario does not name are logged out players of\n"
           "                 the world\n"
           "  --json         print the same traffic as JSON, one object per line:\n"
           "                 {\"event\": \"step\" | \"request\" | \"sent\" | \"stored\" |\n"
           "                 \"delivered\" | \"refused\" | \"dropped\" | \"client\" |\n"
           "                 \"sysinfo\" | \"login\" | \"logout\" | \"fault\" |\n"
           "                 \"check\" | \"summary\", \"step\": N, ...};\n"
           "                 players as {\"name\", \"server\"} under \"from\", \"to\"\n"
           "                 or \"player\" (a sender known only by its server has\n"
           "                 no \"name\"); messages and system information with\n"
           "                 \"id\", \"name\" and \"entries\", each entry as\n"
           "                 {\"label\", \"type\", \"value\"}. A float that is NaN or\n"
           "                 infinite has the value null.\n"
           "  -h, --help     show this text\n"
           "  --version      show lookhost's version and the module interface\n"
           "                 version it loads\n"
           "\n"
           "exit status: 0 when the scenario was played (and, for run, every\n"
           "expectation was met); 1 when an expectation was not met, the module\n"
           "could not be loaded or started, a file of the examples folder could\n"
           "not be read or the store file cannot be used; 2 for a usage error or a\n"
           "malformed scenario file.\n";
}

// Accepts the short form and the long form alike, both as argv[1] and among a command's arguments.
bool IsHelp(const std::string& word) { return word == "--help" || word == "-h"; }

}  // namespace

// Help and version are checked before the table, so "lookhost --help" never reaches a command. Any
// other first word must match a table name exactly, including case.
int main(int argc, char** argv) {
    // Without a command word there is nothing to dispatch; UsageError's result becomes the exit
    // status.
    if (argc < 2) return UsageError("no command given");
    const std::string name = argv[1];
    const CommandArguments args(argv + 2, argv + argc);
    // Accepts the bare word "help" as well as -h and --help.
    if (IsHelp(name) || name == "help") {
        PrintHelp(std::cout);
        return 0;
    }
    if (name == "--version") {
        std::cout << VersionText();
        return 0;
    }
    for (const Command& command : kCommands) {
        if (name != command.name) continue;
        // For a command without its own help, a help flag anywhere before "--" wins: "lookhost run
        // x.xml --help" prints the help, while "lookhost run x.xml -- --help" passes the flag on
        // to run.
        for (const std::string& arg : args) {
            if (command.ownHelp) break;
            if (arg == "--") break;
            if (IsHelp(arg)) {
                PrintHelp(std::cout);
                return 0;
            }
        }
        // The first matching entry runs and its result is returned, so later entries with the same
        // name would never be reached.
        return command.run(args);
    }
    // Reached only when no entry's name equals argv[1]; "Demo", for example, ends here.
    return UsageError("unknown command '" + name + "'");
}
