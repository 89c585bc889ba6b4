// The command line of lookhost's commands: the options that every command
// running a world takes, and the one-line report of a usage error.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// What a command that builds a world and runs the look module needs.
struct WorldOptions {
    std::string modulePath;   // the module library to load
    std::string examplesDir;  // holds classes/, players/ and scenarios/
    std::string storePath;    // the SQLite file that keeps the players; empty: in memory
    bool json = false;        // JSON lines instead of readable text
};

// Reads the words after the command name: "--module PATH" or
// "--module=PATH", "--examples DIR" or "--examples=DIR", "--store FILE" or
// "--store=FILE", and "--json", in any order, into `options` (values given
// replace what it holds); every other word not starting with "-", and every
// word after "--", into `operands`. False with `error` set to one line when
// an option is unknown or its value is missing or empty.
bool ParseWorldArguments(const std::vector<std::string>& args, WorldOptions& options,
                         std::vector<std::string>& operands, std::string& error);

// The exit status of a usage error.
constexpr int kUsageExit = 2;

// Prints "lookhost: <message>; see lookhost --help" on stderr, one line,
// and gives kUsageExit.
int UsageError(const std::string& message);
// The same for a command that has its own --help: "lookhost COMMAND: message;
// see lookhost COMMAND --help" on err.
int CommandUsageError(std::ostream& err, const char* command, const std::string& message);
