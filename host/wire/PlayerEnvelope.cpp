/*
 * Copies a PlayerMessage to an envelope of kind PlayerMessage and back; ToEnvelope leaves infoKind
 * and textId as a new Envelope has them, and FromEnvelope does not read them.
 */
#include "host/wire/PlayerEnvelope.h"

#include <utility>

namespace refhost {

Envelope ToEnvelope(const PlayerMessage& message) {
    Envelope envelope;
    envelope.kind = EnvelopeKind::PlayerMessage;
    envelope.messageId = message.messageId;
    envelope.route = message.route;
    envelope.fromServer = message.fromServer;
    envelope.fromName = message.fromName;
    envelope.toName = message.toName;
    envelope.toServer = message.toServer;
    envelope.list = message.message;
    return envelope;
}

// Strings, names and the list are moved out; route and server numbers are copied.
PlayerMessage FromEnvelope(Envelope&& envelope) {
    PlayerMessage message;
    message.messageId = std::move(envelope.messageId);
    message.route = envelope.route;
    message.fromServer = envelope.fromServer;
    message.fromName = std::move(envelope.fromName);
    message.toName = std::move(envelope.toName);
    message.toServer = envelope.toServer;
    message.message = std::move(envelope.list);
    return message;
}

}  // namespace refhost
