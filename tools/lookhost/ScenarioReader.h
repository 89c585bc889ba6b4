// Reads a scenario file: XML, UTF-8, described in examples/README.md.
#pragma once

#include <string>

#include "Scenario.h"

// Reads and checks the whole file: every element and attribute known, every
// number a number, every server and player referred to declared. False
// with `error` set to "FILE:LINE: what is wrong" (or "FILE: what is wrong"
// when the file cannot be read) and `scenario` left unspecified.
bool ReadScenario(const std::string& path, Scenario& scenario, std::string& error);
