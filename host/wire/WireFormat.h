// The byte form of what servers hand each other through a shared store: an
// envelope (a player message, a client message or system information for a
// named player, or a client's request to its player's server) and, on its own, one variant list (an offline player's saved
// object state). Stateless functions; safe to call from any thread.
//
// Layout. Byte 0 is the format version (kWireVersion); the rest is exactly one
// MessagePack value:
//   list      array of entries, each a two-element array [kind, value]:
//               2 int         integer in the 32-bit signed range
//               3 float       its 32 bits as an unsigned integer (bit for bit:
//                             NaN payloads, infinities and -0.0 survive)
//               4 string      bin: the bytes, in whatever code page they are
//               5 wide string bin: the UTF-16 code units, little-endian, so
//                             unpaired surrogates survive
//               6 object id   array [ident, serial], unsigned 32-bit each
//               7 user data   bin: the bytes, NULs included
//               8 int64       integer in the 64-bit signed range
//   envelope  array of 10 fields: kind (EnvelopeKind, 1 to 4), message id
//             (str), route, sending server, sender name (bin, UTF-16LE),
//             target name (bin, UTF-16LE), target server, info kind, text
//             id (str), list. Kind 4 came later: bytes of kinds 1 to 3
//             read as they always did.
//
// Marks. An entry's mark is not carried: a decoded list reads as a copy made
// with AppendList, which drops marks too, so a message that crosses servers
// arrives as one that stays on its server would.
//
// What the decoders refuse, with a one-line reason, leaving their output
// untouched:
//   - an empty input or a version byte other than kWireVersion;
//   - bytes that are not exactly one MessagePack value: truncated data,
//     malformed data, or trailing bytes after the value;
//   - an array header announcing more elements than the input has bytes
//     (before msgpack allocates for them), a byte string longer than what
//     follows it, maps, extension types, and nesting deeper than the layout
//     uses;
//   - a field or entry of the wrong MessagePack type or out of its range;
//   - an entry kind outside the seven above (marks and kinds 0, 1, 9-15 too);
//   - a string, wide string, name or text id with an embedded zero (the list
//     and the kernel end texts at the first zero, so it would be cut short)
//     and a wide string or name of an odd number of bytes;
//   - envelopes whose fields do not fit their kind: see DecodeEnvelope.
// Decoding never trusts a count: every length is checked against the bytes
// that remain before it is used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "CVarList.h"

namespace refhost {

constexpr std::uint8_t kWireVersion = 1;

enum class EnvelopeKind : std::uint8_t {
    PlayerMessage = 1,  // a player message on route 1, 2 or 3
    ClientMessage = 2,  // a list for the named player's client
    SystemInfo = 3,     // a system-information text for the named player
    ClientRequest = 4,  // a custom message from the named player's client, for the player's server
};

struct Envelope {
    EnvelopeKind kind = EnvelopeKind::PlayerMessage;
    std::string messageId;    // unique per message: receivers drop duplicates by it
    int route = 0;            // player messages 1, 2 or 3; the other kinds 0
    int fromServer = 0;       // the sending server's number, 0 when none
    std::u16string fromName;  // the sender's player name; may be empty
    std::u16string toName;    // the target player's name
    int toServer = 0;         // the target's server when known, else 0
    int infoKind = 0;         // system information only, else 0
    std::string textId;       // system information only, else empty
    CVarList list;            // the message, client message or information arguments
};

// Outcome of a decode: ok, or the reason the bytes were refused.
struct WireResult {
    bool ok = false;
    std::string error;
    explicit operator bool() const { return ok; }
};

// The byte form of the list's entries in order. Entries of a kind outside the
// seven are left out, as AppendList leaves them out of a copy. Empty (never a
// valid encoding) when the list, or a string or user data in it, has 2^32 or
// more elements or bytes, which MessagePack cannot count.
std::string EncodeList(const IVarList& list);

// On success replaces out's entries with the decoded ones; on failure out
// is unchanged. bytes must not lie inside out (it is cleared before filling).
WireResult DecodeList(std::string_view bytes, IVarList& out);

// The byte form of an envelope; empty when something in it is too long, as
// for EncodeList. The fields are written as they are: encoding an envelope
// that DecodeEnvelope would refuse gives bytes it refuses.
std::string EncodeEnvelope(const Envelope& envelope);

// On success overwrites out; on failure out is unchanged. bytes must not lie
// inside out. Beyond the layout,
// refuses: an unknown kind; an empty message id; an empty target name;
// negative server numbers; a player message whose route is not 1, 2 or 3;
// another kind with a route other than 0; system information without a
// text id; another kind with an info kind or a text id.
WireResult DecodeEnvelope(std::string_view bytes, Envelope& out);

}  // namespace refhost
