// The Lua scripts of a Redis world: each is one atomic step on the keys of
// one player, or on one server key, so each runs on one Redis Cluster slot.
// Times are milliseconds since the epoch, passed in by the caller.
#pragma once

namespace refhost {
namespace worldscripts {

// KEYS record, presence, data; ARGV record number, server, boot id, now,
// archive bytes.
// A new player, online on that server, its objects saved as they are made:
// 1, or 0 when the name is taken.
extern const char* const kRegisterOnline;

// KEYS record, data; ARGV record number, archive bytes.
// A new player, offline with those saved objects: 1, or 0 when the name is taken.
extern const char* const kRegisterOffline;

// KEYS record, presence, data; ARGV server, boot id, now.
// {"ok", data} with the player now online there; {"unknown"}; {"online",
// server} when the player is online already; {"nodata"} when nothing is saved.
extern const char* const kLogin;

// KEYS presence, data; ARGV server, boot id, archive bytes, "1" to leave.
// Saves the player's objects, and with "1" ends the presence, only while
// the presence is this process's: 1, else 0 and nothing changes.
extern const char* const kSave;

// KEYS presence; ARGV server, boot id.
// Ends a presence of that server left by another process (an earlier run):
// 1 when one ended, else 0.
extern const char* const kReleaseStale;

// KEYS presence; ARGV server, boot id.
// Ends this process's presence of the player without saving: 1, else 0.
extern const char* const kReleaseOwn;

// KEYS record, presence, mail; ARGV limit, envelope, server to count as
// offline ("" for none).
// Route 3: {"unknown"}; {"online", server} when the player is online (on
// another server than the one counted as offline); {"full"} when the
// mailbox holds `limit` messages; else {"stored", entry id}.
extern const char* const kStore;

// KEYS presence, client stream, seen; ARGV message id, envelope, now,
// stream length, keep-for, seen limit.
// Appends to the client stream while the player is online, once per id:
// 1 appended, 2 a copy of what is there (not appended), 0 not online.
extern const char* const kDeliverToClient;

// KEYS seen; ARGV message id, now, keep-for, seen limit.
// Remembers the id for keep-for, keeping at most `limit` ids (the newest).
extern const char* const kRemember;

// KEYS inbox; ARGV group, entry id. XACK, then XDEL: 1.
extern const char* const kAcknowledge;

// KEYS lease; ARGV boot id, lease time.
// Takes or renews the lease unless another boot id holds it: 1, else 0.
extern const char* const kTakeLease;

// KEYS lease; ARGV boot id. Gives up the lease when held: 1, else 0.
extern const char* const kReleaseLease;

}  // namespace worldscripts
}  // namespace refhost
