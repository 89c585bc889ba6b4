/*
 * Acts as one player's client against a world kept in Redis streams. Send looks up the player's
 * server in the presence hash and appends an encoded ClientRequest envelope to that server's inbox
 * stream. Read pulls newer entries from the player's client stream from position_, which
 * StartReading sets to the stream's newest entry, so only later entries are seen. Read skips
 * message ids already in seenIds_. WaitForAnswer reads until an entry whose id starts with the
 * request id and a slash arrives, and keeps every other entry in unread_ for the next Read.
 */
#include "host/redis/RedisPlayerClient.h"

#include <random>
#include <utility>

namespace refhost {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

namespace {

// Seeds a new 64-bit generator from two random_device values on each call, then writes two outputs
// as 32 hex digits, low nibble first, after the client- prefix.
std::string RequestId() {
    std::random_device device;
    std::mt19937_64 generator((static_cast<std::uint64_t>(device()) << 32) ^ device());
    static const char kHex[] = "0123456789abcdef";
    std::string id = "client-";
    for (int part = 0; part < 2; ++part) {
        const std::uint64_t value = generator();
        for (int i = 0; i < 16; ++i) id.push_back(kHex[(value >> (4 * i)) & 0xF]);
    }
    return id;
}

// The reason text for a failed command or for an error reply alike.
std::string Why(const RedisResult& result) { return result ? result.reply.text : result.error; }

}  // namespace

RedisPlayerClient::RedisPlayerClient(RedisOptions options, std::string prefix, std::u16string player)
    : redis_(std::move(options)), keys_(std::move(prefix)), player_(std::move(player)) {}

// Runs only once: a non-empty position_ means reading has already started. XREVRANGE with COUNT 1
// fetches the newest entry; an empty stream starts from 0-0, so every later entry is read.
bool RedisPlayerClient::StartReading(std::string& error) {
    if (!position_.empty()) return true;
    const RedisResult last = redis_.Command({"XREVRANGE", keys_.Client(player_), "+", "-", "COUNT", "1"});
    if (!last || last.reply.type != RedisReply::Type::Array) {
        error = "cannot read " + keys_.Client(player_) + ": " + Why(last);
        return false;
    }
    position_ = "0-0";
    if (!last.reply.elements.empty() && last.reply.elements[0].type == RedisReply::Type::Array &&
        !last.reply.elements[0].elements.empty()) {
        position_ = last.reply.elements[0].elements[0].text;
    }
    return true;
}

bool RedisPlayerClient::Send(const IVarList& message, std::string& requestId, std::string& error, int* server) {
    // Reading starts before the send, so an answer that arrives after the request is not skipped.
    if (!StartReading(error)) return false;
    const RedisResult at = redis_.Command({"HGET", keys_.Presence(player_), "server"});
    if (!at || at.reply.type == RedisReply::Type::Error) {
        error = "cannot reach Redis: " + Why(at);
        return false;
    }
    // A missing field (a nil reply) or non-numeric text gives 0, which counts as not online.
    const int number = at.reply.type == RedisReply::Type::String ? std::atoi(at.reply.text.c_str()) : 0;
    if (number <= 0) {
        error = "the player is not online";
        return false;
    }
    Envelope request;
    request.kind = EnvelopeKind::ClientRequest;
    request.messageId = RequestId();
    request.toName = player_;
    request.toServer = number;
    request.list = message;
    const std::string bytes = EncodeEnvelope(request);
    // An empty encoding is what this code maps to the too-large error.
    if (bytes.empty()) {
        error = "the message is too large";
        return false;
    }
    // XADD with * lets Redis choose the entry id, which comes back as a string on success.
    const RedisResult added = redis_.Command({"XADD", keys_.Inbox(number), "*", "e", bytes});
    if (!added || added.reply.type != RedisReply::Type::String) {
        error = "cannot send to server " + std::to_string(number) + ": " + Why(added);
        return false;
    }
    // requestId and server are written only on success.
    requestId = request.messageId;
    if (server != nullptr) *server = number;
    return true;
}

bool RedisPlayerClient::Read(milliseconds wait, std::vector<ClientDelivery>& out, std::string& error) {
    // Entries kept by WaitForAnswer are returned first without touching Redis.
    if (!unread_.empty()) {
        out.insert(out.end(), unread_.begin(), unread_.end());
        unread_.clear();
        return true;
    }
    if (!StartReading(error)) return false;
    std::vector<std::string> command = {"XREAD", "COUNT", "100"};
    // A zero or negative wait gives a non-blocking read; a positive one blocks for up to that many
    // milliseconds.
    if (wait.count() > 0) command.insert(command.end(), {"BLOCK", std::to_string(wait.count())});
    command.insert(command.end(), {"STREAMS", keys_.Client(player_), position_});
    const RedisResult read = redis_.Command(command);
    if (!read || read.reply.type == RedisReply::Type::Error) {
        error = "cannot read " + keys_.Client(player_) + ": " + Why(read);
        return false;
    }
    // A blocking read that times out returns nil, which counts as nothing new.
    if (read.reply.type != RedisReply::Type::Array || read.reply.elements.empty()) return true;
    bool ok = true;
    // Only one stream is read, so only the first element is used: a pair of the stream name and
    // its list of entries.
    for (const RedisReply& entry : read.reply.elements[0].elements.size() == 2
                                       ? read.reply.elements[0].elements[1].elements
                                       : std::vector<RedisReply>()) {
        if (entry.type != RedisReply::Type::Array || entry.elements.size() != 2) continue;
        ClientDelivery delivery;
        delivery.streamId = entry.elements[0].text;
        // position_ moves past every entry, skipped ones included, so a bad entry is not read
        // again.
        position_ = delivery.streamId;
        const std::vector<RedisReply>& fields = entry.elements[1].elements;
        const std::string* bytes = nullptr;
        // Fields come as name and value pairs; if field e appears more than once, the last one
        // wins.
        for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
            if (fields[i].text == "e") bytes = &fields[i + 1].text;
        }
        const WireResult decoded =
            bytes != nullptr ? DecodeEnvelope(*bytes, delivery.envelope) : WireResult{false, "no field e"};
        if (!decoded || (delivery.envelope.kind != EnvelopeKind::ClientMessage &&
                         delivery.envelope.kind != EnvelopeKind::SystemInfo)) {
            error = "entry " + delivery.streamId + " of " + keys_.Client(player_) + " skipped: " +
                    (decoded ? std::string("not a client message") : decoded.error);
            // A bad entry makes the call return false, but the other entries are still delivered.
            ok = false;
            continue;
        }
        // seenIds_ keeps every delivered id for the client's whole lifetime.
        if (!seenIds_.insert(delivery.envelope.messageId).second) continue;  // a copy
        out.push_back(std::move(delivery));
    }
    return ok;
}

std::optional<ClientDelivery> RedisPlayerClient::WaitForAnswer(const std::string& requestId, milliseconds timeout,
                                                               std::string& error) {
    const std::string derived = requestId + "/";
    const Clock::time_point deadline = Clock::now() + timeout;
    std::vector<ClientDelivery> read;
    std::vector<ClientDelivery> others;
    std::optional<ClientDelivery> answer;
    while (!answer) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            error = "no answer within " + std::to_string(timeout.count()) + " ms";
            break;
        }
        read.clear();
        // Reads for at most 500 ms at a time, so the deadline is checked often. A failed read ends
        // the wait only when the connection is down; a skipped entry keeps the loop going.
        if (!Read(std::min(left, milliseconds(500)), read, error)) {
            if (!redis_.IsConnected()) break;
        }
        for (ClientDelivery& delivery : read) {
            // Only the first match is taken; any later match goes to others.
            if (!answer && delivery.envelope.messageId.rfind(derived, 0) == 0) {
                answer = std::move(delivery);
            } else {
                others.push_back(std::move(delivery));
            }
        }
    }
    // Entries that were not the answer are kept in order for the next Read, also when the wait
    // fails.
    unread_.insert(unread_.begin(), others.begin(), others.end());
    return answer;
}

}  // namespace refhost
