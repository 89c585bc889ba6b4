// lookhost's commands. Each gets the words after its name and gives the
// program's exit status; main.cpp's table dispatches to them.
#pragma once

#include <string>
#include <vector>

using CommandArguments = std::vector<std::string>;

int DemoCommand(const CommandArguments& args);
int RunCommand(const CommandArguments& args);
