// Readable names of the look service's message ids and information texts.
#pragma once

#include <string>

// "equipment look request" for 135; empty for an id the look service does not use.
std::string LookMessageName(int id);

// "player unreachable" for "7920"; empty for an unknown id.
std::string SysInfoName(const std::string& textId);
