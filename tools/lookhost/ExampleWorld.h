// A world read from an examples folder: logic classes declared from the
// definitions in classes/, and players filled from data files such as
// players/Bob.xml or from data a scenario holds. The utility library reads
// the files; this unit picks them, names the containers they make, and
// turns failures into messages.
#pragma once

#include <memory>
#include <string>

class TiXmlElement;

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

// Logs the offline player `name` of the server's world in on the server.
// False, with `error` set to what the server's log says about it, when the
// world refuses (its store cannot give the player's saved objects back).
bool LoginPlayer(refhost::Server& server, const std::u16string& name, std::string& error);

// Makes `name` an online player of the server (DeclareExampleClasses first)
// and fills it from `file`, a data file under the examples folder
// ("players/Bob.xml"). Each container the file makes is named after the
// player property that holds it ("EquipBox"), as the look finds it. A
// player the world knows already (from its store) logs in with her saved
// objects instead; the file is not read. False with `error` set when the
// player cannot be made or log in, or the file cannot be read.
bool LoadExamplePlayer(refhost::Server& server, const std::u16string& name, const std::string& file,
                       std::string& error);

// The data file of a player under the examples folder: "players/<name>.xml".
std::string ExamplePlayerFile(const std::u16string& name);

// The same with the data given as an "Object" element (texts in the
// server's code page); null data makes a player with nothing but a name.
// A player the world knows logs in with her saved objects, as above.
bool MakeExamplePlayer(refhost::Server& server, const std::u16string& name, const TiXmlElement* data,
                       std::string& error);
