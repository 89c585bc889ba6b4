// The demo world read from an examples folder: logic classes declared from
// the definitions in classes/, and each player filled from its own data file
// players/<name>.xml. The utility library reads the files; this unit picks
// them, names the containers they make, and turns failures into messages.
#pragma once

#include <memory>
#include <string>

namespace refhost {
class Server;
class World;
}

// The world a command runs: in memory, or, when `storePath` is not empty,
// with its players kept in that SQLite file (players it knows are offline
// players of the new world). Null with `error` naming the file and the
// reason when the file cannot be used.
std::unique_ptr<refhost::World> MakeWorld(const std::string& storePath, std::string& error);

// Points the server's resource path at the examples folder and declares the
// example classes on it: the built-in "player" class gains the properties of
// classes/Player.xml; "Container", "Item" and "LifeSkill" are declared from
// their files. False with `error` set when a file cannot be read or the
// server refuses one of its declarations.
bool DeclareExampleClasses(refhost::Server& server, const std::string& folder, std::string& error);

// Makes `name` an online player of the server (DeclareExampleClasses first).
// A player the world knows already (from its store) logs in with her saved
// objects; a new one is made and filled from players/<name>.xml, each
// container the file makes named after the player property that holds it
// ("EquipBox"), as the look finds it. False with `error` set when the player
// cannot log in or be made, or the file cannot be read.
bool LoadExamplePlayer(refhost::Server& server, const std::u16string& name, std::string& error);
