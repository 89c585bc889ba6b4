// Which server each player of an examples folder logs in on when the world
// runs one server per process: the file servers.ini of the folder,
//
//   ; lines starting with ';' are comments
//   [players]
//   Alice=1
//   Bob=2
//   Carol=0
//
// The number is the server the player logs in on; 0 leaves the player
// known to the world but offline. Names are UTF-8 and exact (letter case
// counts); each needs its data file players/<name>.xml. A folder without servers.ini gets the demo's layout:
// Alice on 1, Bob on 2, Carol known but offline.
#pragma once

#include <string>
#include <vector>

struct PlayerPlace {
    std::u16string name;
    int server = 0;  // 0: known, offline
};

// The players in file order. False with `error` naming the file and line
// when it cannot be read, has no [players] section, or a value is not a
// server number (0 or more) or a name is empty or given twice.
bool ReadServerAssignment(const std::string& examplesDir, std::vector<PlayerPlace>& out, std::string& error);
