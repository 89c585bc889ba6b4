/*
 * Links a Server to a world shared through Redis. Each server number holds a lease key, reads its
 * inbox stream through a consumer group, and keeps players' presences, records, saved data, mail
 * and client streams under WorldKeys names, changed mostly through Lua scripts. Start takes the
 * lease, makes the group and releases presences left by an earlier run. Poll then writes held
 * writes, renews the lease, reads a batch of entries and passes each to Handle, which delivers it
 * to the Server and acknowledges it. Ids sent during a handler derive from the handled id, and
 * handled ids go to seen sets so copies are dropped. Writes that must not be lost queue in order
 * in held_ while Redis is away.
 */
#include "host/redis/RedisWorld.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <thread>
#include <utility>

#include "CVarList.h"
#include "host/ListFormat.h"
#include "host/PlayerArchive.h"
#include "host/Server.h"
#include "host/redis/WorldScripts.h"
#include "host/wire/PlayerEnvelope.h"

namespace refhost {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

namespace {

// Past this length a derived id keeps its root and hashes the rest, so that
// a chain of handlers answering each other cannot grow ids without end.
constexpr std::size_t kLongestId = 160;

// Takes `digits` hex digits from one 64-bit random value, least significant nibble first. The
// constructor asks for 16, giving the boot id 64 random bits.
std::string RandomHex(int digits) {
    std::random_device device;
    // The seed combines two random_device draws: one shifted into the high 32 bits, the other
    // XORed into the low bits.
    std::mt19937_64 generator((static_cast<std::uint64_t>(device()) << 32) ^ device());
    const std::uint64_t value = generator();
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < digits; ++i) out.push_back(kHex[(value >> (4 * i)) & 0xF]);
    return out;
}

// Computes a 64-bit FNV-1a hash of the bytes and writes it as 16 hex digits, most significant
// nibble first, since the shift runs from 60 down to 0.
std::string Fnv1aHex(const std::string& text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ull;
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (int shift = 60; shift >= 0; shift -= 4) out.push_back(kHex[(hash >> shift) & 0xF]);
    return out;
}

// The id of the k-th message sent while handling message `parent`.
std::string DerivedId(const std::string& parent, unsigned k) {
    // For example, parent "ab-3" with k = 2 gives "ab-3/2". Each nesting level of handlers adds
    // one "/k".
    std::string id = parent + "/" + std::to_string(k);
    if (id.size() <= kLongestId) return id;
    // An over-long id keeps only its root up to the first '/', then adds "/#", the hash of the
    // whole parent and "/k". For example, "ab-3/1/2/…/7" with k = 4 becomes "ab-3/#<16 hex>/4".
    // Deeper chains start again from this short form.
    return parent.substr(0, parent.find('/')) + "/#" + Fnv1aHex(parent) + "/" + std::to_string(k);
}

// Each UTF-16 unit becomes two bytes, low byte first. For example, u"Al" gives 'A',0,'l',0. This
// is the form names take as members of a server's players set.
std::string Utf16Bytes(const std::u16string& name) {
    std::string bytes;
    bytes.reserve(name.size() * 2);
    for (char16_t unit : name) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::u16string FromUtf16Bytes(const std::string& bytes) {
    std::u16string name;
    // Reverses Utf16Bytes. A trailing odd byte is ignored.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        name.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return name;
}

bool ParseNumber(const std::string& text, unsigned long long max, unsigned long long& out) {
    // Only 1 to 20 plain decimal digits pass. The signs and leading spaces that strtoull would
    // accept are rejected here.
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    // errno catches 20-digit values beyond unsigned long long, and `max` enforces the caller's
    // range. On failure, `out` is left unchanged.
    if (errno != 0 || value > max) return false;
    out = value;
    return true;
}

// Reads the "ident.serial" form that ObjectIdText writes. For example, "7.42" gives ObjectId(7,
// 42). Each part must fit 32 bits, and a second dot fails the digit check of the serial.
bool ParseObjectId(const std::string& text, ObjectId& out) {
    const std::size_t dot = text.find('.');
    unsigned long long ident = 0;
    unsigned long long serial = 0;
    if (dot == std::string::npos || !ParseNumber(text.substr(0, dot), 0xFFFFFFFFull, ident) ||
        !ParseNumber(text.substr(dot + 1), 0xFFFFFFFFull, serial)) {
        return false;
    }
    out = ObjectId(static_cast<std::uint32_t>(ident), static_cast<std::uint32_t>(serial));
    return true;
}

std::string ObjectIdText(const ObjectId& id) { return std::to_string(id.ident) + "." + std::to_string(id.serial); }

// True only when a reply came and it is an error reply. A missing reply counts as false here.
bool IsError(const RedisResult& result) { return result && result.reply.type == RedisReply::Type::Error; }

// The first element of a script's array reply, as text; empty when none.
std::string Status(const RedisReply& reply, std::size_t index = 0) {
    // Any non-array reply, such as an error reply, gives empty text. Callers compare it against
    // expected statuses, so empty text counts as failure.
    if (reply.type != RedisReply::Type::Array || reply.elements.size() <= index) return std::string();
    return reply.elements[index].text;
}

// Gives the reply text when a reply came (usually a Redis error message), else the connection's
// own error.
std::string Why(const RedisResult& result) { return result ? result.reply.text : result.error; }

}  // namespace

// One entry of a stream as XREADGROUP or XRANGE gives it. An entry deleted
// while pending comes back without fields.
struct RedisWorld::StreamEntry {
    std::string id;
    bool deleted = false;
    std::vector<std::pair<std::string, std::string>> fields;

    // Finds the first field with this name by linear search. Returns null when the field is
    // absent.
    const std::string* Field(const char* name) const {
        for (const auto& field : fields) {
            if (field.first == name) return &field.second;
        }
        return nullptr;
    }

    // Expects [id, fields], where `fields` is a flat array of name, value, name, value. A trailing
    // name without a value is ignored.
    static bool Parse(const RedisReply& reply, StreamEntry& out) {
        if (reply.type != RedisReply::Type::Array || reply.elements.size() != 2 ||
            reply.elements[0].type != RedisReply::Type::String) {
            return false;
        }
        out.id = reply.elements[0].text;
        const RedisReply& fields = reply.elements[1];
        // A nil field list marks an entry deleted from the stream while still pending. Handle only
        // acknowledges such an entry.
        if (fields.type == RedisReply::Type::Nil) {
            out.deleted = true;
            return true;
        }
        if (fields.type != RedisReply::Type::Array) return false;
        for (std::size_t i = 0; i + 1 < fields.elements.size(); i += 2) {
            out.fields.emplace_back(fields.elements[i].text, fields.elements[i + 1].text);
        }
        return true;
    }
};

// Makes the messages sent while it lives take ids derived from `id`.
class RedisWorld::CauseScope {
public:
    // Pushes a Cause whose count starts at 0, so NextId gives the handled id plus "/1", then "/2",
    // and so on. Scopes nest as C++ blocks do, since each destructor pops the top.
    CauseScope(RedisWorld& world, const std::string& id) : world_(world) { world_.causes_.push_back(Cause{id, 0}); }
    ~CauseScope() {
        world_.causes_.pop_back();
        // Clearing the remembered ServerOf answer keeps a lookup made inside a handler from
        // steering sends made after it.
        world_.answeredServer_ = 0;
    }
    CauseScope(const CauseScope&) = delete;
    CauseScope& operator=(const CauseScope&) = delete;

private:
    RedisWorld& world_;
};

RedisWorld::RedisWorld(RedisWorldOptions options)
    : options_(std::move(options)),
      keys_(options_.prefix),
      boot_(RandomHex(16)),
      redis_(options_.redis),
      registerOnline_(worldscripts::kRegisterOnline),
      registerOffline_(worldscripts::kRegisterOffline),
      login_(worldscripts::kLogin),
      save_(worldscripts::kSave),
      releaseStale_(worldscripts::kReleaseStale),
      releaseOwn_(worldscripts::kReleaseOwn),
      store_(worldscripts::kStore),
      deliverToClient_(worldscripts::kDeliverToClient),
      remember_(worldscripts::kRemember),
      acknowledge_(worldscripts::kAcknowledge),
      takeLease_(worldscripts::kTakeLease),
      releaseLease_(worldscripts::kReleaseLease),
      server_(std::make_unique<Server>(*this, options_.server)) {
    // Each RedisScript member holds only its source here; it is loaded into Redis at its first
    // Run.
    server_->SetFloodLimit(options_.settings.floodLimit);
}

RedisWorld::~RedisWorld() = default;

// ---------------------------------------------------------------- helpers

std::string RedisWorld::NextId() {
    // Inside a handler, ids derive from the handled message. Otherwise they are the boot id, "-",
    // and a counter starting at 1, such as "<boot>-1". Because each run has a new boot id, runs
    // never share ids.
    if (!causes_.empty()) {
        Cause& cause = causes_.back();
        return DerivedId(cause.id, ++cause.sent);
    }
    return boot_ + "-" + std::to_string(++fresh_);
}

std::int64_t RedisWorld::NowMs() const {
    // Wall-clock milliseconds, since these times are written into Redis for other processes. Local
    // deadlines use the steady Clock instead.
    return std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool RedisWorld::IsLocal(const std::u16string& name) const { return online_.count(name) != 0; }

std::vector<std::u16string> RedisWorld::OnlinePlayers() const {
    return std::vector<std::u16string>(online_.begin(), online_.end());
}

void RedisWorld::Log(TrafficEntry entry) {
    // Every entry gets the next sequence number, even when no observer is set.
    entry.sequence = ++trafficCount_;
    if (observer_) observer_(entry);
}

void RedisWorld::LogMessage(TrafficKind kind, const PlayerMessage& message, int toServer, const std::string& note) {
    TrafficEntry entry;
    entry.kind = kind;
    entry.route = message.route;
    entry.fromServer = message.fromServer;
    entry.fromName = message.fromName;
    entry.toServer = toServer;
    entry.toName = message.toName;
    entry.list = message.message;
    entry.note = note;
    Log(std::move(entry));
}

void RedisWorld::Report(const std::string& text) { server_->Note(text); }

RedisResult RedisWorld::Run(RedisScript& script, const std::vector<std::string>& keys,
                            const std::vector<std::string>& args) const {
    return script.Run(redis_, keys, args);
}

RedisResult RedisWorld::Command(const std::vector<std::string>& args) const { return redis_.Command(args); }

// ---------------------------------------------------------------- joining and leaving

bool RedisWorld::TakeLease() {
    // The script gets the lease key, this boot id and the lease length in ms. Only an integer
    // reply of 1 means this boot now holds the lease. Another holder, an error or no reply all
    // give false.
    const RedisResult taken =
        Run(takeLease_, {keys_.Lease(Number())}, {boot_, std::to_string(options_.lease.count())});
    if (taken && taken.reply.type == RedisReply::Type::Integer && taken.reply.integer == 1) {
        leaseRenewed_ = Clock::now();
        return true;
    }
    return false;
}

void RedisWorld::RenewLeaseIfDue() {
    // Renews once a third of the lease has passed. For example, a 3000 ms lease is renewed at the
    // first poll after 1000 ms, leaving room for later tries before it lapses.
    if (leaseLost_ || Clock::now() - leaseRenewed_ < options_.lease / 3) return;
    const RedisResult taken =
        Run(takeLease_, {keys_.Lease(Number())}, {boot_, std::to_string(options_.lease.count())});
    if (!taken || taken.reply.type != RedisReply::Type::Integer) return;  // tried again at the next poll
    if (taken.reply.integer == 1) {
        leaseRenewed_ = Clock::now();
        return;
    }
    // A reply other than 1 means another process holds the lease. leaseLost_ is never cleared, so
    // from here Poll returns 0 at once and Shutdown skips draining.
    leaseLost_ = true;
    Report("server " + std::to_string(Number()) +
           " lost its lease to another process and stops reading its inbox");
}

bool RedisWorld::EnsureGroup(std::string& error) {
    // "0" makes the group start at the beginning of the stream, so entries added before the group
    // existed are still read. MKSTREAM creates an empty inbox when none exists.
    const RedisResult made =
        Command({"XGROUP", "CREATE", keys_.Inbox(Number()), WorldKeys::kInboxGroup, "0", "MKSTREAM"});
    // A BUSYGROUP error means the group exists already, which counts as success.
    if (made && (made.reply.type != RedisReply::Type::Error || made.reply.text.rfind("BUSYGROUP", 0) == 0)) {
        return true;
    }
    error = "cannot make the consumer group of " + keys_.Inbox(Number()) + ": " + Why(made);
    return false;
}

// The players set lists the names this server number logged in. For each one, releaseStale_ gets
// the server number and this boot. A reply of 1 means it released a presence an earlier run left
// behind. The first failure stops the loop, and the remaining names stay for the next Start.
bool RedisWorld::ReleaseStalePresences(std::string& error) {
    const RedisResult members = Command({"SMEMBERS", keys_.Players(Number())});
    if (!members || members.reply.type != RedisReply::Type::Array) {
        error = "cannot read " + keys_.Players(Number()) + ": " + Why(members);
        return false;
    }
    for (const RedisReply& member : members.reply.elements) {
        const std::u16string name = FromUtf16Bytes(member.text);
        const RedisResult released =
            Run(releaseStale_, {keys_.Presence(name)}, {std::to_string(Number()), boot_});
        if (!released || released.reply.type != RedisReply::Type::Integer) {
            error = "cannot release " + WideToUtf8(name) + ": " + Why(released);
            return false;
        }
        if (released.reply.integer == 1) {
            Report(WideToUtf8(name) + " was left online by an earlier run of server " + std::to_string(Number()) +
                   ": logged out (objects as last saved)");
        }
        // The name leaves the set once its presence has been handled, whether or not anything was
        // released.
        Command({"SREM", keys_.Players(Number()), member.text});
    }
    return true;
}

bool RedisWorld::Start(milliseconds wait, std::string& error) {
    if (!WorldKeys::IsValidPrefix(options_.prefix, error)) return false;
    if (Number() < 1) {
        error = "server numbers start at 1";
        return false;
    }
    const Clock::time_point deadline = Clock::now() + wait;
    // Tries the lease every 50 ms until `wait` passes. With a zero wait it makes exactly one try.
    while (!TakeLease()) {
        // After the deadline, an unreachable Redis is reported as such, not as a lease held by
        // someone else.
        if (Clock::now() >= deadline && !redis_.IsConnected()) {
            error = "cannot reach Redis: " + redis_.LastError();
            return false;
        }
        if (Clock::now() >= deadline) {
            const RedisResult holder = Command({"GET", keys_.Lease(Number())});
            error = "server " + std::to_string(Number()) + " is run by another process (boot id " +
                    (holder ? holder.reply.text : "unknown") + " holds " + keys_.Lease(Number()) +
                    "; a lease of a process that is gone lapses within " +
                    std::to_string(options_.lease.count()) + " ms)";
            return false;
        }
        std::this_thread::sleep_for(milliseconds(50));
    }
    if (!EnsureGroup(error) || !ReleaseStalePresences(error)) return false;
    // The first read asks for this consumer's pending entries ("0"). Entries an earlier run read
    // but never acknowledged are handled again, and the seen sets drop the ones it had already
    // handled.
    readPending_ = true;
    started_ = true;
    return true;
}

bool RedisWorld::MarkReady(std::string& error) {
    const RedisResult set = Command({"SET", keys_.Ready(Number()), boot_});
    // A successful SET replies with a status ("OK"). Any other reply means failure.
    if (set && set.reply.type == RedisReply::Type::Status) return true;
    error = "cannot mark server " + std::to_string(Number()) + " ready: " + Why(set);
    return false;
}

bool RedisWorld::Shutdown(std::string& error) {
    std::string failures;
    // Players are logged out first. Messages for them still in the inbox then no longer find them
    // local, and Redirect stores or forwards those messages.
    for (const std::u16string& name : OnlinePlayers()) {
        if (!Logout(name)) failures += (failures.empty() ? "" : "; ") + std::string("cannot log out ") + WideToUtf8(name);
    }
    // What arrived for players who are gone now goes where they are.
    for (int round = 0; round < 1000 && !leaseLost_; ++round) {
        const bool before = readPending_;
        // Draining ends only when a poll handled nothing, that poll was not the pending pass
        // (whose empty result merely switches to new entries), and nothing is held. At most 1000
        // rounds run, each without blocking.
        if (Poll(milliseconds(0)) == 0 && !before && held_.empty()) break;
        if (!redis_.IsConnected()) break;
    }
    // Writes still held at this point are not made, and only their count is reported.
    if (!held_.empty()) failures += (failures.empty() ? "" : "; ") + std::to_string(held_.size()) + " writes could not be made";
    // The ready key is deleted before the lease is released. If the release fails, only the case
    // where no reply came is reported.
    Command({"DEL", keys_.Ready(Number())});
    const RedisResult released = Run(releaseLease_, {keys_.Lease(Number())}, {boot_});
    if (!released) failures += (failures.empty() ? "" : "; ") + std::string("cannot release the lease: ") + released.error;
    started_ = false;
    error = failures;
    return failures.empty();
}

// ---------------------------------------------------------------- players

RedisWorld::Registration RedisWorld::RegisterOffline(const std::u16string& name, const SavedObject& saved,
                                                     std::string& error) {
    if (name.empty()) {
        error = "a player needs a name";
        return Registration::Failed;
    }
    CVarList archive;
    ArchivePlayer(saved, archive);
    const std::string bytes = EncodeList(archive);
    // An empty encoding means the archive did not fit the wire format.
    if (bytes.empty()) {
        error = "the objects of " + WideToUtf8(name) + " are too large to save";
        return Registration::Failed;
    }
    // Record numbers come from one world-wide counter. The number must fit 32 bits, because
    // PlayerRecord turns it into ObjectId(0, number). A number taken by a failed registration is
    // not reused.
    const RedisResult number = Command({"INCR", keys_.RecordCounter()});
    if (!number || number.reply.type != RedisReply::Type::Integer || number.reply.integer < 1 ||
        number.reply.integer > 0xFFFFFFFFll) {
        error = "cannot number the record of " + WideToUtf8(name) + ": " + Why(number);
        return Registration::Failed;
    }
    const RedisResult made = Run(registerOffline_, {keys_.Record(name), keys_.Data(name)},
                                 {std::to_string(number.reply.integer), bytes});
    if (!made || made.reply.type != RedisReply::Type::Integer) {
        error = "cannot register " + WideToUtf8(name) + ": " + Why(made);
        return Registration::Failed;
    }
    // The script replies 1 for a new record. Any other integer means the name exists already.
    return made.reply.integer == 1 ? Registration::Registered : Registration::NameTaken;
}

ObjectId RedisWorld::Login(const std::u16string& name, std::string& error) {
    const std::string who = WideToUtf8(name);
    if (IsLocal(name)) {
        error = who + " is online on this server already";
        return ObjectId();
    }
    // Noted before the presence exists, so that a crash in between leaves
    // nothing a restart would not find.
    const RedisResult noted = Command({"SADD", keys_.Players(Number()), Utf16Bytes(name)});
    if (!noted || IsError(noted)) {
        error = "cannot log " + who + " in: " + Why(noted);
        return ObjectId();
    }
    // The script gets record, presence and data keys, plus server, boot and time. "ok" carries the
    // saved bytes in element 1, and "online" carries the other server's number there.
    const RedisResult claimed = Run(login_, {keys_.Record(name), keys_.Presence(name), keys_.Data(name)},
                                    {std::to_string(Number()), boot_, std::to_string(NowMs())});
    const std::string status = claimed ? Status(claimed.reply) : std::string();
    if (status != "ok") {
        if (status == "unknown") {
            error = "there is no player named " + who;
        } else if (status == "online") {
            error = who + " is online on server " + Status(claimed.reply, 1) + "; a second login is refused";
        } else if (status == "nodata") {
            error = who + " has no saved objects";
        } else {
            error = "cannot log " + who + " in: " + Why(claimed);
        }
        // Every refusal removes the name noted above, so a restart finds no trace of this attempt.
        Command({"SREM", keys_.Players(Number()), Utf16Bytes(name)});
        return ObjectId();
    }
    CVarList archive;
    SavedObject saved;
    const WireResult decoded = DecodeList(Status(claimed.reply, 1), archive);
    std::string why = decoded.error;
    ObjectId player;
    // Decoding, unarchiving and admitting must all succeed. A failure at any step leaves `player`
    // null.
    if (decoded && UnarchivePlayer(archive, saved, why)) player = server_->AdmitPlayer(name, saved);
    if (player.IsNull()) {
        // Releases the presence just claimed, but only if it is still this server's and boot's.
        Run(releaseOwn_, {keys_.Presence(name)}, {std::to_string(Number()), boot_});
        Command({"SREM", keys_.Players(Number()), Utf16Bytes(name)});
        error = "the saved objects of " + who + " cannot be read" + (why.empty() ? std::string() : ": " + why);
        return ObjectId();
    }
    online_.insert(name);
    // Forgetting the last taken stored id makes the mail be read again from the start of its
    // stream.
    lastTaken_.erase(name);
    TrafficEntry entry;
    entry.kind = TrafficKind::Login;
    entry.toName = name;
    entry.toServer = Number();
    Log(std::move(entry));
    // Stored mail is delivered only after the player counts as local here.
    server_->DeliverStoredMessages(name);
    return player;
}

bool RedisWorld::SaveObjects(const std::u16string& name, bool leave, std::string& error) {
    SavedObject saved;
    if (!server_->SnapshotPlayer(name, saved)) {
        error = WideToUtf8(name) + " is not online on this server";
        return false;
    }
    CVarList archive;
    ArchivePlayer(saved, archive);
    const std::string bytes = EncodeList(archive);
    if (bytes.empty()) {
        error = "the objects of " + WideToUtf8(name) + " are too large to save";
        return false;
    }
    // save_ gets presence and data keys, server, boot, the bytes and the leave flag. Its reply is
    // 1 only when the presence still belongs to this server and boot.
    const RedisResult saving = Run(save_, {keys_.Presence(name), keys_.Data(name)},
                                   {std::to_string(Number()), boot_, bytes, leave ? "1" : "0"});
    if (!saving || saving.reply.type != RedisReply::Type::Integer) {
        error = "cannot save " + WideToUtf8(name) + ": " + Why(saving);
        return false;
    }
    if (saving.reply.integer != 1) {
        error = WideToUtf8(name) + " is no longer this process's player in Redis; the objects were not saved";
        // When leaving, it returns true with `error` set. Logout then reports the error and
        // dismisses the player anyway.
        return leave;  // leaving: the player goes anyway
    }
    return true;
}

bool RedisWorld::Checkpoint(const std::u16string& name, std::string& error) {
    if (!IsLocal(name)) {
        error = WideToUtf8(name) + " is not online on this server";
        return false;
    }
    return SaveObjects(name, false, error);
}

// ---------------------------------------------------------------- WorldLink: presence and records

int RedisWorld::ServerOf(const std::u16string& name) const {
    // Returns 0 for nobody online, -1 when Redis failed, and otherwise the server number. A
    // positive answer is kept with the name, so the next SendPlayerMessage to that name skips a
    // second lookup.
    answeredServer_ = 0;
    if (name.empty()) return 0;
    const RedisResult at = Command({"HGET", keys_.Presence(name), "server"});
    if (!at || IsError(at)) return -1;
    if (at.reply.type == RedisReply::Type::Nil) return 0;
    unsigned long long server = 0;
    // A server field that is not a number, or is 0, counts as a failure rather than as offline.
    if (!ParseNumber(at.reply.text, INT_MAX, server) || server == 0) return -1;
    answeredName_ = name;
    answeredServer_ = static_cast<int>(server);
    return answeredServer_;
}

ObjectId RedisWorld::PlayerRecord(const std::u16string& name) const {
    // The record becomes ObjectId(0, number). A missing, unreadable or zero record gives a null
    // id.
    if (name.empty()) return ObjectId();
    const RedisResult record = Command({"GET", keys_.Record(name)});
    unsigned long long number = 0;
    if (!record || record.reply.type != RedisReply::Type::String ||
        !ParseNumber(record.reply.text, 0xFFFFFFFFull, number) || number == 0) {
        return ObjectId();
    }
    return ObjectId(0, static_cast<std::uint32_t>(number));
}

bool RedisWorld::RegisterPlayer(const std::u16string& name, int server, const ObjectId& object) {
    const GameObject* made = server_->FindObject(object);
    // Only a player made on this server, whose object exists here, can be registered.
    if (name.empty() || server != Number() || made == nullptr) return false;
    // Saved as made, so that a crash before the first save cannot leave a
    // player who has a record but nothing to log in with.
    SavedObject saved;
    saved.object = *made;
    CVarList archive;
    ArchivePlayer(saved, archive);
    const std::string bytes = EncodeList(archive);
    if (bytes.empty()) return false;
    const RedisResult number = Command({"INCR", keys_.RecordCounter()});
    if (!number || number.reply.type != RedisReply::Type::Integer || number.reply.integer < 1 ||
        number.reply.integer > 0xFFFFFFFFll) {
        return false;
    }
    // Noted in the players set before the presence exists, for the same reason as in Login.
    const RedisResult noted = Command({"SADD", keys_.Players(Number()), Utf16Bytes(name)});
    if (!noted || IsError(noted)) return false;
    const RedisResult registered =
        Run(registerOnline_, {keys_.Record(name), keys_.Presence(name), keys_.Data(name)},
            {std::to_string(number.reply.integer), std::to_string(Number()), boot_, std::to_string(NowMs()), bytes});
    // Only an integer reply of 1 means the script made record, presence and data.
    if (!registered || registered.reply.type != RedisReply::Type::Integer || registered.reply.integer != 1) return false;
    online_.insert(name);
    return true;
}

bool RedisWorld::Logout(const std::u16string& name) {
    if (!IsLocal(name)) return false;
    std::string error;
    if (!SaveObjects(name, true, error)) {
        Report("cannot log " + WideToUtf8(name) + " out: " + error);
        return false;
    }
    // A non-empty `error` here means Redis no longer listed this process as the player's owner.
    // The player is still dismissed locally.
    if (!error.empty()) Report(error);
    server_->DismissPlayer(name, nullptr);
    online_.erase(name);
    // A stored message whose handler logged the player out is still
    // acknowledged after it (taken_ keeps it); the next login reads afresh.
    lastTaken_.erase(name);
    Command({"SREM", keys_.Players(Number()), Utf16Bytes(name)});
    TrafficEntry entry;
    entry.kind = TrafficKind::Logout;
    entry.toName = name;
    entry.toServer = Number();
    Log(std::move(entry));
    return true;
}

// ---------------------------------------------------------------- WorldLink: player messages

bool RedisWorld::AppendToInbox(int server, const PlayerMessage& message, std::string& error) {
    // The envelope goes in field "e". "*" lets Redis choose the entry id, and success replies with
    // that id as a string.
    const std::string bytes = EncodeEnvelope(ToEnvelope(message));
    if (bytes.empty()) {
        error = "message too large";
        return false;
    }
    std::vector<std::string> command = {"XADD", keys_.Inbox(server), "*", "e", bytes};
    if (message.route == kRouteLocal) {
        // Route-local messages also carry the target and sender objects as "ident.serial" text,
        // which Handle reads back with ParseObjectId.
        command.insert(command.end(), {"to", ObjectIdText(message.to), "from", ObjectIdText(message.from)});
    }
    const RedisResult added = Command(command);
    if (added && added.reply.type == RedisReply::Type::String) return true;
    error = Why(added);
    return false;
}

bool RedisWorld::SendPlayerMessage(PlayerMessage message) {
    // Only local and remote routes are sent here. Stored messages go through StoreMessage.
    if (message.route != kRouteLocal && message.route != kRouteRemote) return false;
    // An id that is already set is kept, so a resent copy can be recognised by the seen sets.
    if (message.messageId.empty()) message.messageId = NextId();
    message.sequence = ++sequence_;
    int server = Number();
    if (message.route == kRouteLocal) {
        // A local route must target this server, since its target object lives here.
        if (message.toServer != Number()) return false;
    } else {
        // The server ServerOf just found is reused only for the same name, and only for this one
        // send.
        const bool answered = answeredServer_ > 0 && answeredName_ == message.toName;
        server = answered ? answeredServer_ : ServerOf(message.toName);
        answeredServer_ = 0;
        // An offline player returns false without a log entry. A failed lookup is logged as
        // refused.
        if (server <= 0) {
            if (server < 0) LogMessage(TrafficKind::Refused, message, 0, "Redis cannot be reached");
            return false;
        }
        message.toServer = server;
    }
    return SendToInbox(server, message);
}

bool RedisWorld::SendToInbox(int server, const PlayerMessage& message) {
    std::string error;
    if (!AppendToInbox(server, message, error)) {
        LogMessage(TrafficKind::Refused, message, server, "Redis cannot be reached: " + error);
        return false;
    }
    LogMessage(TrafficKind::Sent, message, server);
    return true;
}

std::string RedisWorld::StoreForLogin(const PlayerMessage& message, int& server) {
    const std::string bytes = EncodeEnvelope(ToEnvelope(message));
    // "full" here means the encoded message was too large, so it is reported like a full mailbox.
    if (bytes.empty()) return "full";
    // A presence on this server of a player who is not here is one this
    // process is about to end or an earlier run left: the message is kept.
    const std::string offlineHere = IsLocal(message.toName) ? std::string() : std::to_string(Number());
    const RedisResult stored =
        Run(store_, {keys_.Record(message.toName), keys_.Presence(message.toName), keys_.Mail(message.toName)},
            {std::to_string(options_.settings.maxStoredMessages), bytes, offlineHere});
    // Returns the script's status. For "online" it also sets `server`. Empty means no usable reply
    // came.
    if (!stored || stored.reply.type != RedisReply::Type::Array) return std::string();
    const std::string status = Status(stored.reply);
    if (status == "online") {
        unsigned long long at = 0;
        // An "online" status with an unreadable server number is treated as a failure.
        if (!ParseNumber(Status(stored.reply, 1), INT_MAX, at) || at == 0) return std::string();
        server = static_cast<int>(at);
    }
    return status;
}

bool RedisWorld::StoreMessage(PlayerMessage message) {
    if (message.toName.empty()) return false;
    // The route is forced to stored, and the id is kept when set, as in SendPlayerMessage.
    message.route = kRouteStored;
    if (message.messageId.empty()) message.messageId = NextId();
    message.sequence = ++sequence_;
    int server = 0;
    const std::string status = StoreForLogin(message, server);
    if (status == "stored") {
        LogMessage(TrafficKind::Stored, message, 0);
        return true;
    }
    if (status == "online") {
        // Online after all: handed over through the player's server, by name.
        return SendToInbox(server, message);
    }
    // Statuses other than stored, online, full and empty return false without a log entry.
    if (status == "full") {
        LogMessage(TrafficKind::Refused, message, 0, "mailbox full");
    } else if (status.empty()) {
        LogMessage(TrafficKind::Refused, message, 0, "Redis cannot be reached");
    }
    return false;
}

std::optional<PlayerMessage> RedisWorld::NextStoredMessage(const std::u16string& name) {
    auto last = lastTaken_.find(name);
    // "-" starts at the beginning of the mail stream. "(" makes the range start after the last
    // taken id, so each call moves forward past messages still unacknowledged.
    std::string from = last != lastTaken_.end() ? "(" + last->second : "-";
    // Copies and unreadable entries are removed on the way: bounded, as
    // each loop removes one or ends.
    for (std::size_t skipped = 0; skipped <= options_.settings.maxStoredMessages + 1; ++skipped) {
        const RedisResult range = Command({"XRANGE", keys_.Mail(name), from, "+", "COUNT", "1"});
        if (!range || range.reply.type != RedisReply::Type::Array || range.reply.elements.empty()) {
            return std::nullopt;
        }
        StreamEntry entry;
        Envelope envelope;
        WireResult decoded;
        if (!StreamEntry::Parse(range.reply.elements[0], entry)) return std::nullopt;
        // The position moves past this entry even when it is skipped, so the same entry is never
        // read twice in one call.
        from = "(" + entry.id;
        const std::string* bytes = entry.Field("e");
        if (bytes == nullptr) {
            decoded.error = "no field e";
        } else {
            decoded = DecodeEnvelope(*bytes, envelope);
            // An entry that decodes but is not a player message for this name is removed like an
            // unreadable one.
            if (decoded && (envelope.kind != EnvelopeKind::PlayerMessage || envelope.toName != name)) {
                decoded.ok = false;
                decoded.error = "not a player message for this player";
            }
        }
        if (!decoded) {
            Report("stored message " + entry.id + " of " + WideToUtf8(name) + " skipped and removed: " +
                   decoded.error);
            WriteOrHold(HeldWrite{HeldWrite::Kind::RemoveStored, std::string(), name, entry.id, std::string()});
            continue;
        }
        PlayerMessage message = FromEnvelope(std::move(envelope));
        const int seen = IsSeen(keys_.Seen(name), message.messageId);
        // A failed seen check ends the call without advancing lastTaken_, so the entry is read
        // again next time.
        if (seen < 0) return std::nullopt;
        if (seen == 1) {
            LogMessage(TrafficKind::Dropped, message, Number(), "a copy of a message already handled");
            WriteOrHold(HeldWrite{HeldWrite::Kind::RemoveStored, std::string(), name, entry.id, std::string()});
            continue;
        }
        lastTaken_[name] = entry.id;
        // taken_ maps the message id to its stream id until AcknowledgeStored removes the entry.
        taken_[name][message.messageId] = entry.id;
        message.sequence = ++sequence_;
        LogMessage(TrafficKind::Delivered, message, Number());
        // What the login's handlers send for it derives from its id.
        causes_.push_back(Cause{message.messageId, 0});
        return message;
    }
    return std::nullopt;
}

bool RedisWorld::AcknowledgeStored(const std::u16string& name, const std::string& messageId) {
    // Pops the cause only when it is the one NextStoredMessage pushed for this id.
    if (!causes_.empty() && causes_.back().id == messageId) causes_.pop_back();
    auto player = taken_.find(name);
    if (player == taken_.end()) return false;
    auto taken = player->second.find(messageId);
    if (taken == player->second.end()) return false;
    // The id is remembered before the entry is removed, and held writes keep this order. A copy
    // left behind is then dropped and removed by NextStoredMessage.
    Remember(keys_.Seen(name), messageId);
    WriteOrHold(HeldWrite{HeldWrite::Kind::RemoveStored, std::string(), name, taken->second, std::string()});
    player->second.erase(taken);
    return true;
}

// ---------------------------------------------------------------- WorldLink: clients

bool RedisWorld::AppendToClient(const std::u16string& name, const Envelope& envelope, const char* what) {
    const std::string bytes = EncodeEnvelope(envelope);
    if (bytes.empty() || name.empty()) return false;
    TrafficEntry entry;
    entry.kind = envelope.kind == EnvelopeKind::SystemInfo ? TrafficKind::SystemInfo : TrafficKind::ClientMessage;
    entry.toName = name;
    entry.toServer = envelope.toServer;
    entry.list = envelope.list;
    entry.infoKind = envelope.infoKind;
    entry.textId = envelope.textId;
    const bool local = IsLocal(name);
    // While writes are held, a local player's message joins the queue behind them, so the client
    // stream keeps the order of sends. Once heldClientMessages is reached, it is refused instead.
    if (local && !held_.empty()) {
        if (heldClientMessages_ >= options_.heldClientMessages) return false;
        WriteOrHold(HeldWrite{HeldWrite::Kind::Client, std::string(), name, envelope.messageId, bytes});
        entry.note = "held until Redis can be reached";
        Log(std::move(entry));
        return true;
    }
    const RedisResult appended =
        Run(deliverToClient_, {keys_.Presence(name), keys_.Client(name), keys_.Seen(name)},
            {envelope.messageId, bytes, std::to_string(NowMs()), std::to_string(options_.clientStreamLength),
             std::to_string(options_.seenFor.count()), std::to_string(options_.seenLimit)});
    // An integer reply of 0 means the script did not deliver. A reply of 2 means an entry with
    // this message id was already there, and the send still counts as done.
    if (appended && appended.reply.type == RedisReply::Type::Integer) {
        if (appended.reply.integer == 0) return false;
        if (appended.reply.integer == 2) entry.note = std::string("a copy of a ") + what + " already there, dropped";
        Log(std::move(entry));
        return true;
    }
    // Holds only when the player is local, no reply came at all, and there is room. Error replies
    // and remote players give false.
    if (!local || appended || heldClientMessages_ >= options_.heldClientMessages) return false;
    WriteOrHold(HeldWrite{HeldWrite::Kind::Client, std::string(), name, envelope.messageId, bytes});
    entry.note = "held until Redis can be reached";
    Log(std::move(entry));
    return true;
}

bool RedisWorld::DeliverToClient(const std::u16string& name, const IVarList& message) {
    Envelope envelope;
    envelope.kind = EnvelopeKind::ClientMessage;
    envelope.messageId = NextId();
    envelope.fromServer = Number();
    envelope.toName = name;
    // toServer is this server only for a local player. Otherwise it is 0, with no lookup made.
    envelope.toServer = IsLocal(name) ? Number() : 0;
    envelope.list = message;
    return AppendToClient(name, envelope, "client message");
}

bool RedisWorld::DeliverSysInfo(const std::u16string& name, int kind, const std::string& textId,
                                const IVarList& args) {
    // System information needs a text id. Without one, nothing is written.
    if (textId.empty()) return false;  // no system information without a text
    Envelope envelope;
    envelope.kind = EnvelopeKind::SystemInfo;
    envelope.messageId = NextId();
    envelope.fromServer = Number();
    envelope.toName = name;
    envelope.toServer = IsLocal(name) ? Number() : 0;
    envelope.infoKind = kind;
    envelope.textId = textId;
    envelope.list = args;
    return AppendToClient(name, envelope, "system information");
}

// ---------------------------------------------------------------- held writes

bool RedisWorld::Perform(const HeldWrite& write) {
    RedisResult result;
    switch (write.kind) {
    case HeldWrite::Kind::Client:
        result = Run(deliverToClient_, {keys_.Presence(write.name), keys_.Client(write.name), keys_.Seen(write.name)},
                     {write.id, write.bytes, std::to_string(NowMs()), std::to_string(options_.clientStreamLength),
                      std::to_string(options_.seenFor.count()), std::to_string(options_.seenLimit)});
        // A held client message that the script no longer delivers (reply 0) is reported as
        // dropped.
        if (result && result.reply.type == RedisReply::Type::Integer && result.reply.integer == 0) {
            Report("client message " + write.id + " for " + WideToUtf8(write.name) +
                   " dropped: the player left while Redis could not be reached");
        }
        break;
    case HeldWrite::Kind::Remember:
        result = Run(remember_, {write.key},
                     {write.id, std::to_string(NowMs()), std::to_string(options_.seenFor.count()),
                      std::to_string(options_.seenLimit)});
        break;
    case HeldWrite::Kind::Acknowledge:
        result = Run(acknowledge_, {keys_.Inbox(Number())}, {WorldKeys::kInboxGroup, write.id});
        break;
    case HeldWrite::Kind::RemoveStored:
        result = Command({"XDEL", keys_.Mail(write.name), write.id});
        break;
    }
    if (!result) return false;
    if (IsError(result)) Report("a write for " + write.id + " was refused by Redis: " + result.reply.text);
    return true;
}

void RedisWorld::WriteOrHold(HeldWrite write) {
    // A write is tried at once only when nothing is queued, so it never overtakes an earlier held
    // write.
    if (held_.empty() && Perform(write)) return;
    // heldClientMessages_ counts the client messages in held_ and bounds them in AppendToClient.
    if (write.kind == HeldWrite::Kind::Client) ++heldClientMessages_;
    held_.push_back(std::move(write));
}

bool RedisWorld::WriteHeld() {
    // Writes run oldest first. The first one left without a reply stops the loop and stays at the
    // front.
    while (!held_.empty()) {
        if (!Perform(held_.front())) return false;
        if (held_.front().kind == HeldWrite::Kind::Client) --heldClientMessages_;
        held_.pop_front();
    }
    return true;
}

void RedisWorld::Remember(const std::string& seenKey, const std::string& id) {
    WriteOrHold(HeldWrite{HeldWrite::Kind::Remember, seenKey, std::u16string(), id, std::string()});
}

void RedisWorld::Acknowledge(const std::string& entryId) {
    WriteOrHold(HeldWrite{HeldWrite::Kind::Acknowledge, std::string(), std::u16string(), entryId, std::string()});
}

// Returns 1 when the id is in the seen set, 0 when it is not, and -1 when Redis failed.
int RedisWorld::IsSeen(const std::string& seenKey, const std::string& id) const {
    const RedisResult score = Command({"ZSCORE", seenKey, id});
    if (!score || IsError(score)) return -1;
    return score.reply.type == RedisReply::Type::Nil ? 0 : 1;
}

// ---------------------------------------------------------------- the pump

bool RedisWorld::ReadInbox(milliseconds block, std::vector<StreamEntry>& entries) {
    // COUNT is at least 1, even when readBatch is 0.
    std::vector<std::string> command = {"XREADGROUP", "GROUP", WorldKeys::kInboxGroup, WorldKeys::Consumer(Number()),
                                        "COUNT", std::to_string(std::max<std::size_t>(1, options_.readBatch))};
    // The pending pass never blocks. It returns at once with whatever this consumer still has
    // pending.
    if (!readPending_ && block.count() > 0) command.insert(command.end(), {"BLOCK", std::to_string(block.count())});
    // "0" reads this consumer's pending entries from the start. ">" reads entries never delivered
    // to the group.
    command.insert(command.end(), {"STREAMS", keys_.Inbox(Number()), readPending_ ? "0" : ">"});
    const RedisResult read = Command(command);
    if (!read) return false;
    if (IsError(read)) {
        if (read.reply.text.rfind("NOGROUP", 0) == 0) {
            // A Redis that lost its data: the group is made again, from the start.
            std::string error;
            if (!EnsureGroup(error)) Report(error);
            readPending_ = true;
        } else {
            Report("cannot read " + keys_.Inbox(Number()) + ": " + read.reply.text);
        }
        return false;
    }
    // A nil reply means the block time passed with no new entry.
    if (read.reply.type != RedisReply::Type::Array) return true;  // nothing within the block time
    for (const RedisReply& stream : read.reply.elements) {
        // Each stream in the reply is [name, entries]. Any other shape is skipped.
        if (stream.type != RedisReply::Type::Array || stream.elements.size() != 2) continue;
        for (const RedisReply& raw : stream.elements[1].elements) {
            StreamEntry entry;
            if (StreamEntry::Parse(raw, entry)) entries.push_back(std::move(entry));
        }
    }
    return true;
}

std::size_t RedisWorld::Poll(milliseconds block) {
    if (leaseLost_) return 0;
    // Held writes go first. While any remain, nothing new is read, because handling it would need
    // writes that have to wait behind them.
    const bool wrote = WriteHeld();
    if (wrote) RenewLeaseIfDue();
    std::vector<StreamEntry> entries;
    if (!wrote || leaseLost_ || !ReadInbox(block, entries)) {
        Clock::duration wait = block;
        if (!redis_.IsConnected()) {
            if (!outage_) Report("Redis cannot be reached: " + redis_.LastError());
            outage_ = true;
            readPending_ = true;
            // While disconnected, it sleeps until the next reconnect attempt, but never longer
            // than `block`. Pending entries are read again after the outage.
            wait = std::min<Clock::duration>(block, redis_.NextAttemptAt() - Clock::now());
        }
        // Not a busy loop while Redis is away or refuses: wait as a read would.
        if (wait > Clock::duration::zero()) std::this_thread::sleep_for(wait);
        return 0;
    }
    if (outage_) {
        Report("Redis can be reached again");
        outage_ = false;
    }
    // Pending entries are handled as they are read. The pending pass ends only when it comes back
    // empty, and then reads switch to new entries.
    if (readPending_ && entries.empty()) readPending_ = false;
    std::size_t handled = 0;
    for (const StreamEntry& entry : entries) {
        const Outcome outcome = Handle(entry);
        if (outcome == Outcome::Done) ++handled;
        // On Stop or a lost connection, the rest of the batch is left unacknowledged.
        if (outcome == Outcome::Stop || !redis_.IsConnected()) {
            // The rest stay pending and are read again once Redis is back.
            readPending_ = true;
            break;
        }
    }
    return handled;
}

RedisWorld::Outcome RedisWorld::Handle(const StreamEntry& entry) {
    answeredServer_ = 0;  // an answer given for an earlier entry is not for this one's sends
    // A deleted entry has nothing to deliver and is only acknowledged.
    if (entry.deleted) {
        Acknowledge(entry.id);
        return Outcome::Done;
    }
    const std::string* bytes = entry.Field("e");
    Envelope envelope;
    WireResult decoded;
    if (bytes == nullptr) {
        decoded.error = "no field e";
    } else {
        decoded = DecodeEnvelope(*bytes, envelope);
    }
    if (decoded && envelope.kind == EnvelopeKind::PlayerMessage) {
        PlayerMessage message = FromEnvelope(std::move(envelope));
        if (message.route == kRouteLocal) {
            const std::string* to = entry.Field("to");
            const std::string* from = entry.Field("from");
            // A local route needs a readable "to" field. "from" is optional, but it must be
            // readable when present.
            if (to == nullptr || !ParseObjectId(*to, message.to) || (from != nullptr && !ParseObjectId(*from, message.from))) {
                decoded.ok = false;
                decoded.error = "a route 1 message without a readable target object";
            } else {
                return HandlePlayerMessage(entry, std::move(message));
            }
        } else {
            return HandlePlayerMessage(entry, std::move(message));
        }
    } else if (decoded && envelope.kind == EnvelopeKind::ClientRequest) {
        return HandleClientRequest(entry, envelope);
    } else if (decoded) {
        decoded.ok = false;
        decoded.error = "envelope kind " + std::to_string(static_cast<int>(envelope.kind)) + " has no place in an inbox";
    }
    // Malformed entries are acknowledged, so they are not read again.
    Report("inbox entry " + entry.id + " of server " + std::to_string(Number()) + " is malformed (" + decoded.error +
           "): skipped");
    Acknowledge(entry.id);
    return Outcome::Done;
}

RedisWorld::Outcome RedisWorld::HandlePlayerMessage(const StreamEntry& entry, PlayerMessage message) {
    ObjectId target;
    // Local routes target an object. All other routes target a player by name.
    if (message.route == kRouteLocal) {
        if (server_->Exists(message.to)) {
            target = message.to;
        } else if (!message.toName.empty()) {
            // The player's object of the sending moment is gone; the player
            // may be here under a new one (a login since, a restart).
            return Redirect(entry, std::move(message), "target object gone");
        }
    } else {
        target = server_->PlayerObject(message.toName);
    }
    // A local message whose object is gone and which has no name also reaches Redirect, which
    // drops it.
    if (target.IsNull()) {
        const std::string why = message.route == kRouteLocal ? "target object gone" : "target logged out";
        return Redirect(entry, std::move(message), why);
    }
    // Messages without a player name share a server-wide seen set. All others use the player's own
    // set.
    const std::string seenKey = message.toName.empty() ? keys_.ServerSeen(Number()) : keys_.Seen(message.toName);
    const int seen = IsSeen(seenKey, message.messageId);
    // A failed seen check leaves the entry pending, to be read again.
    if (seen < 0) return Outcome::Stop;
    if (seen == 1) {
        LogMessage(TrafficKind::Dropped, message, Number(), "a copy of a message already handled");
        Acknowledge(entry.id);
        return Outcome::Done;
    }
    message.sequence = ++sequence_;
    LogMessage(TrafficKind::Delivered, message, Number());
    {
        // The cause scope closes before afterHandlers_ runs, so sends made there do not derive
        // from this message.
        CauseScope cause(*this, message.messageId);
        server_->ReceivePlayerMessage(message);
    }
    if (afterHandlers_) afterHandlers_(message.Number());
    // Remembered before acknowledged. If the process stops in between, the entry is read again and
    // the seen check drops it.
    Remember(seenKey, message.messageId);
    Acknowledge(entry.id);
    return Outcome::Done;
}

RedisWorld::Outcome RedisWorld::Redirect(const StreamEntry& entry, PlayerMessage message, const std::string& why) {
    if (message.toName.empty()) {
        // Not a player's object: there is nobody to keep it for.
        LogMessage(TrafficKind::Dropped, message, Number(), why);
        Report("player message " + std::to_string(message.Number()) + " to " + ObjectIdText(message.to) +
               " (route 1) dropped: " + why);
        Acknowledge(entry.id);
        return Outcome::Done;
    }
    const std::string how =
        message.route == kRouteStored ? why : "redirected from route " + std::to_string(message.route) + ": " + why;
    // HandlePlayerMessage with the stored route finds the target by name, through PlayerObject.
    if (IsLocal(message.toName)) {
        // Here under a new object: delivered by name, like a stored message.
        message.route = kRouteStored;
        return HandlePlayerMessage(entry, std::move(message));
    }
    message.route = kRouteStored;
    int server = ServerOf(message.toName);
    if (server < 0) return Outcome::Stop;
    std::string status = "online";
    // A presence on this server for a player who is not here is treated like offline, and
    // StoreForLogin decides.
    if (server == 0 || server == Number()) status = StoreForLogin(message, server);
    // Stop leaves the entry pending, so the redirect is tried again at a later poll.
    if (status.empty()) return Outcome::Stop;
    if (status == "online") {
        std::string error;
        // A forward that fails also returns Stop. The entry stays pending and is forwarded later
        // with the same id.
        if (!AppendToInbox(server, message, error)) return Outcome::Stop;
        LogMessage(TrafficKind::Sent, message, server, how);
    } else if (status == "stored") {
        LogMessage(TrafficKind::Stored, message, 0, how + "; kept for login");
    } else {
        // Any status other than stored, online or full is logged as no such player.
        const std::string reason = how + (status == "full" ? "; mailbox full" : "; no such player");
        LogMessage(TrafficKind::Dropped, message, 0, reason);
        Report("player message " + std::to_string(message.Number()) + " to " + WideToUtf8(message.toName) +
               " (route 3) dropped: " + reason);
    }
    Acknowledge(entry.id);
    return Outcome::Done;
}

RedisWorld::Outcome RedisWorld::HandleClientRequest(const StreamEntry& entry, const Envelope& request) {
    const std::string who = WideToUtf8(request.toName);
    const ObjectId player = server_->PlayerObject(request.toName);
    // A request for a player who is not here is passed on when the player is online on another
    // server, and dropped otherwise.
    if (player.IsNull()) {
        const int server = ServerOf(request.toName);
        if (server < 0) return Outcome::Stop;
        if (server > 0 && server != Number()) {
            // The player moved since the client looked: on to that server.
            const RedisResult added = Command({"XADD", keys_.Inbox(server), "*", "e", EncodeEnvelope(request)});
            if (!added || IsError(added)) return Outcome::Stop;
        } else {
            Report("client request " + request.messageId + " of " + who + " dropped: " + who + " is not online");
        }
        Acknowledge(entry.id);
        return Outcome::Done;
    }
    const int seen = IsSeen(keys_.Seen(request.toName), request.messageId);
    if (seen < 0) return Outcome::Stop;
    // A request already handled is only acknowledged.
    if (seen == 0) {
        Report("client request " + request.messageId + " of " + who + ": " + FormatVarList(request.list));
        {
            CauseScope cause(*this, request.messageId);
            server_->RaiseCustomMessage(player, request.list);
        }
        // afterHandlers_ gets element 0 of the request as an integer, or 0 for an empty list.
        if (afterHandlers_) afterHandlers_(request.list.GetCount() > 0 ? request.list.GetInt(0) : 0);
        Remember(keys_.Seen(request.toName), request.messageId);
    }
    Acknowledge(entry.id);
    return Outcome::Done;
}

}  // namespace refhost
