// A player message as the envelope that carries it between processes, and
// back: the same fields, the kind PlayerMessage.
#pragma once

#include "host/PlayerMessage.h"
#include "host/wire/WireFormat.h"

namespace refhost {

Envelope ToEnvelope(const PlayerMessage& message);
// The envelope's fields moved into a player message; the envelope is left
// with what a move leaves.
PlayerMessage FromEnvelope(Envelope&& envelope);

}  // namespace refhost
