// An offline player's objects as one variant list, for worlds that keep
// offline players outside the process (an SQLite file, Redis) and bring them
// back on any server process.
//
// Each object of the player's tree is written as its shape (class, name,
// the properties and records it has) followed by its state as the utility
// library writes it (SaveObjectToList, every property and record, object
// values included); reading makes objects of that shape and fills them with
// LoadObjectFromList. Object ids that name objects of the tree come back
// naming the restored objects; other ids are kept as they were.
//
// Layout, from entry 0:
//   int    archive version (kPlayerArchiveVersion)
//   int    N, the number of objects, the player first, parents before children
//   N times:
//     int     parent's position among the objects (-1 for the player)
//     string  class name
//     int     object type
//     wstring name (what the parent's GetChild finds it by)
//     int     P, then P x [string name, int type, int save kind,
//                          int public (1/0), int private (1/0), string extra,
//                          string description]
//     int     R, then R x [string name, int max rows, int save kind,
//                          int visible (1/0), string shown name,
//                          int C, C x int column type]
//     int     L, then the L entries of the object's state list
//
// Reading trusts nothing: every count is checked against what is left of
// the list, every kind against the layout, every type code and parent
// position against its range, and an object's state against its shape.
#pragma once

#include <string>

#include "IVarList.h"
#include "host/ObjectStore.h"

namespace refhost {

constexpr int kPlayerArchiveVersion = 1;

// Appends the archive of a saved player tree to `out`.
void ArchivePlayer(const SavedObject& saved, IVarList& out);

// Reads an archive written by ArchivePlayer into `out`, ready for
// Server::AdmitPlayer, which gives the objects their ids on that server (in
// `out` they carry ids of a numbering of their own). False, with `error`
// saying why and `out` unchanged, when the list is not such an archive.
bool UnarchivePlayer(const IVarList& archive, SavedObject& out, std::string& error);

}  // namespace refhost
