#include "host/wire/WireFormat.h"

#include <msgpack.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>

namespace refhost {
namespace {

constexpr std::uint32_t kEnvelopeFields = 10;
// Envelope, list, entry, object id.
constexpr std::size_t kMaxDepth = 4;

// Lets msgpack's packer append straight to a std::string.
struct StringSink {
    std::string& out;
    void write(const char* data, std::size_t size) { out.append(data, size); }
};

bool IsListKind(int kind) {
    switch (kind) {
    case VARKIND_INT:
    case VARKIND_FLOAT:
    case VARKIND_STRING:
    case VARKIND_WIDESTR:
    case VARKIND_OBJECT:
    case VARKIND_USERDATA:
    case VARKIND_INT64:
        return true;
    default:
        return false;
    }
}

// Bytes MessagePack takes at most for a header of a value of up to 32 bits,
// or for the length in front of a string or byte string.
constexpr std::size_t kMaxHeaderBytes = 5;
// Past this the output grows as it is written: a list too long for
// MessagePack fails without having asked for gigabytes first.
constexpr std::size_t kMaxReserved = std::size_t{16} << 20;

// At most how many bytes an entry of list takes, header and kind included.
std::size_t EntryBytesBound(const IVarList& list, std::size_t i, int kind) {
    constexpr std::size_t kEntryHeader = 1 + kMaxHeaderBytes;  // [kind, value]
    switch (kind) {
    case VARKIND_STRING:
        return kEntryHeader + kMaxHeaderBytes + std::strlen(list.GetString(i));
    case VARKIND_WIDESTR:
        return kEntryHeader + kMaxHeaderBytes + 2 * std::char_traits<char16_t>::length(list.GetWideStr(i));
    case VARKIND_USERDATA: {
        std::size_t size = 0;
        list.GetUserData(i, size);
        return kEntryHeader + kMaxHeaderBytes + size;
    }
    case VARKIND_OBJECT:
        return kEntryHeader + 1 + 2 * kMaxHeaderBytes;
    default:
        return kEntryHeader + 9;  // a 64-bit number at most
    }
}

std::size_t ListBytesBound(const IVarList& list) {
    std::size_t bytes = kMaxHeaderBytes;
    for (std::size_t i = 0, count = list.GetCount(); i < count; ++i) {
        bytes += EntryBytesBound(list, i, list.GetType(i));
    }
    return bytes;
}

// Writes the version byte and then MessagePack values. MessagePack counts
// sizes in 32 bits: a longer byte string or list marks the output as failed
// instead of writing a cut length.
class Writer {
public:
    // expected: the bytes the caller expects to write, reserved at once so
    // that a long message does not regrow and copy the output as it goes.
    explicit Writer(std::size_t expected) : sink_{out_}, packer_(sink_) {
        out_.reserve(1 + std::min(expected, kMaxReserved));
        out_.push_back(static_cast<char>(kWireVersion));
    }

    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    msgpack::packer<StringSink>& Packer() { return packer_; }

    // The bytes, or an empty string when something was too long.
    std::string Take() { return tooLong_ ? std::string() : std::move(out_); }

    bool Fits(std::size_t size) {
        if (size > std::numeric_limits<std::uint32_t>::max()) tooLong_ = true;
        return !tooLong_;
    }

    void Bytes(const void* data, std::size_t size) {
        if (!Fits(size)) return;
        packer_.pack_bin(static_cast<std::uint32_t>(size));
        packer_.pack_bin_body(static_cast<const char*>(data), static_cast<std::uint32_t>(size));
    }

    // UTF-16LE: the units as they are on a little-endian machine, else
    // through a small buffer (no copy of the whole text).
    void Wide(const char16_t* text, std::size_t units) {
        if (!Fits(units) || !Fits(units * 2)) return;
        packer_.pack_bin(static_cast<std::uint32_t>(units * 2));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        packer_.pack_bin_body(reinterpret_cast<const char*>(text), static_cast<std::uint32_t>(units * 2));
#else
        char chunk[512];
        std::size_t used = 0;
        for (std::size_t i = 0; i < units; ++i) {
            chunk[used++] = static_cast<char>(text[i] & 0xFF);
            chunk[used++] = static_cast<char>(text[i] >> 8);
            if (used == sizeof chunk || i + 1 == units) {
                packer_.pack_bin_body(chunk, static_cast<std::uint32_t>(used));
                used = 0;
            }
        }
#endif
    }

    void Text(const std::string& text) {
        if (!Fits(text.size())) return;
        packer_.pack_str(static_cast<std::uint32_t>(text.size()));
        packer_.pack_str_body(text.data(), static_cast<std::uint32_t>(text.size()));
    }

    void List(const IVarList& list) {
        const std::size_t count = list.GetCount();
        if (!Fits(count)) return;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i) {
            kept += IsListKind(list.GetType(i)) ? 1 : 0;
        }
        packer_.pack_array(static_cast<std::uint32_t>(kept));
        for (std::size_t i = 0; i < count && !tooLong_; ++i) {
            const int kind = list.GetType(i);
            if (!IsListKind(kind)) continue;
            packer_.pack_array(2);
            packer_.pack_int(kind);
            Value(list, i, kind);
        }
    }

private:
    void Value(const IVarList& list, std::size_t i, int kind) {
        switch (kind) {
        case VARKIND_INT:
            packer_.pack_int32(list.GetInt(i));
            break;
        case VARKIND_FLOAT: {
            const float value = list.GetFloat(i);
            std::uint32_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            packer_.pack_uint32(bits);
            break;
        }
        case VARKIND_STRING: {
            const char* text = list.GetString(i);
            Bytes(text, std::strlen(text));
            break;
        }
        case VARKIND_WIDESTR: {
            const std::u16string_view text = list.GetWideStr(i);
            Wide(text.data(), text.size());
            break;
        }
        case VARKIND_OBJECT: {
            const ObjectId id = list.GetObject(i);
            packer_.pack_array(2);
            packer_.pack_uint32(id.ident);
            packer_.pack_uint32(id.serial);
            break;
        }
        case VARKIND_USERDATA: {
            std::size_t size = 0;
            const void* data = list.GetUserData(i, size);
            Bytes(data, size);
            break;
        }
        case VARKIND_INT64:
            packer_.pack_int64(list.GetInt64(i));
            break;
        }
    }

    std::string out_;
    StringSink sink_;
    msgpack::packer<StringSink> packer_;
    bool tooLong_ = false;
};

// True when a pair of bytes at an even offset is a zero unit. No early way
// out: a valid text has none, and the loop without one runs in wide steps.
bool HasZeroUnit(std::string_view bytes) {
    bool zero = false;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint16_t unit;
        std::memcpy(&unit, bytes.data() + i, sizeof unit);
        zero |= unit == 0;
    }
    return zero;
}

// Reads the MessagePack tree with every type and range checked. The first
// failure keeps its reason, named by the field, entry and part being read;
// the name is put together only then.
class Reader {
public:
    const std::string& Error() const { return error_; }

    // Names what the following reads read, for a failure's reason.
    Reader& At(const char* field, std::size_t entry = kNoEntry) {
        field_ = field;
        entry_ = entry;
        part_ = nullptr;
        return *this;
    }

    bool Fail(const std::string& what) {
        if (error_.empty()) {
            error_ = field_;
            if (entry_ != kNoEntry) error_ += " entry " + std::to_string(entry_);
            if (part_ != nullptr) error_ += std::string(" ") + part_;
            error_ += ": " + what;
        }
        return false;
    }

    bool Unsigned(const msgpack::object& o, std::uint64_t max, std::uint64_t& out) {
        if (o.type != msgpack::type::POSITIVE_INTEGER) {
            return Fail(o.type == msgpack::type::NEGATIVE_INTEGER ? "negative" : "not an unsigned integer");
        }
        if (o.via.u64 > max) return Fail("out of range");
        out = o.via.u64;
        return true;
    }

    bool Signed(const msgpack::object& o, std::int64_t min, std::int64_t max, std::int64_t& out) {
        if (o.type == msgpack::type::POSITIVE_INTEGER) {
            if (o.via.u64 > static_cast<std::uint64_t>(max)) return Fail("out of range");
            out = static_cast<std::int64_t>(o.via.u64);
            return true;
        }
        if (o.type == msgpack::type::NEGATIVE_INTEGER) {
            if (o.via.i64 < min) return Fail("out of range");
            out = o.via.i64;
            return true;
        }
        return Fail("not an integer");
    }

    bool Int32(const msgpack::object& o, std::int32_t& out) {
        std::int64_t value = 0;
        if (!Signed(o, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                    value)) {
            return false;
        }
        out = static_cast<std::int32_t>(value);
        return true;
    }

    bool ServerNumber(const msgpack::object& o, int& out) {
        std::uint64_t value = 0;
        if (!Unsigned(o, static_cast<std::uint64_t>(std::numeric_limits<int>::max()), value)) return false;
        out = static_cast<int>(value);
        return true;
    }

    bool Bytes(const msgpack::object& o, std::string_view& out) {
        if (o.type != msgpack::type::BIN) return Fail("not a byte string");
        out = std::string_view(o.via.bin.ptr, o.via.bin.size);
        return true;
    }

    // Texts handed on as NUL-terminated strings must not hold a zero.
    bool Text(const msgpack::object& o, std::string& out) {
        if (o.type != msgpack::type::STR) return Fail("not a text");
        const std::string_view text(o.via.str.ptr, o.via.str.size);
        if (text.find('\0') != std::string_view::npos) return Fail("holds a zero byte");
        out.assign(text);
        return true;
    }

    bool Narrow(const msgpack::object& o, std::string& out) {
        std::string_view bytes;
        if (!Bytes(o, bytes)) return false;
        if (bytes.find('\0') != std::string_view::npos) return Fail("holds a zero byte");
        out.assign(bytes);
        return true;
    }

    // Checks a wide text and, when out is not null, gives its code units.
    bool Wide(const msgpack::object& o, std::u16string* out) {
        std::string_view bytes;
        if (!Bytes(o, bytes)) return false;
        if (bytes.size() % 2 != 0) return Fail("odd number of bytes for UTF-16 units");
        const std::size_t units = bytes.size() / 2;
        if (HasZeroUnit(bytes)) return Fail("holds a zero unit");
        if (out != nullptr) {
            out->resize(units);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            std::memcpy(out->data(), bytes.data(), bytes.size());  // UTF-16LE is the units as they are
#else
            for (std::size_t i = 0; i < units; ++i) {
                const auto low = static_cast<unsigned char>(bytes[2 * i]);
                const auto high = static_cast<unsigned char>(bytes[2 * i + 1]);
                (*out)[i] = static_cast<char16_t>(low | (high << 8));
            }
#endif
        }
        return true;
    }

    bool Array(const msgpack::object& o, std::uint32_t size) {
        if (o.type != msgpack::type::ARRAY) return Fail("not an array");
        if (o.via.array.size != size) {
            return Fail(std::to_string(o.via.array.size) + " elements, expected " + std::to_string(size));
        }
        return true;
    }

    // Checks the list and, when list is not null, appends its entries. A
    // list that checked out fills without failing.
    bool List(const msgpack::object& o, IVarList* list) {
        At("list");
        if (o.type != msgpack::type::ARRAY) return Fail("not an array");
        for (std::uint32_t i = 0; i < o.via.array.size; ++i) {
            At("list", i);
            if (!Entry(o.via.array.ptr[i], list)) return false;
        }
        return true;
    }

private:
    static constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);

    bool Entry(const msgpack::object& o, IVarList* list) {
        if (!Array(o, 2)) return false;
        const msgpack::object& value = o.via.array.ptr[1];
        std::uint64_t kind = 0;
        part_ = "kind";
        if (!Unsigned(o.via.array.ptr[0], 0xFF, kind)) return false;
        part_ = nullptr;
        switch (kind) {
        case VARKIND_INT: {
            std::int32_t v = 0;
            return Int32(value, v) && (list == nullptr || list->AddInt(v));
        }
        case VARKIND_FLOAT: {
            std::uint64_t bits = 0;
            part_ = "float bits";
            if (!Unsigned(value, 0xFFFFFFFFu, bits)) return false;
            const auto bits32 = static_cast<std::uint32_t>(bits);
            float v;
            std::memcpy(&v, &bits32, sizeof v);
            return list == nullptr || list->AddFloat(v);
        }
        case VARKIND_STRING:
            return Narrow(value, narrow_) && (list == nullptr || list->AddString(narrow_.c_str()));
        case VARKIND_WIDESTR:
            if (list == nullptr) return Wide(value, nullptr);
            return Wide(value, &wide_) && list->AddWideStr(wide_.c_str());
        case VARKIND_OBJECT: {
            std::uint64_t ident = 0;
            std::uint64_t serial = 0;
            part_ = "object id";
            if (!Array(value, 2) || !Unsigned(value.via.array.ptr[0], 0xFFFFFFFFu, ident) ||
                !Unsigned(value.via.array.ptr[1], 0xFFFFFFFFu, serial)) {
                return false;
            }
            return list == nullptr || list->AddObject(ObjectId(static_cast<std::uint32_t>(ident),
                                                               static_cast<std::uint32_t>(serial)));
        }
        case VARKIND_USERDATA: {
            std::string_view v;
            return Bytes(value, v) && (list == nullptr || list->AddUserData(v.data(), v.size()));
        }
        case VARKIND_INT64: {
            std::int64_t v = 0;
            return Signed(value, std::numeric_limits<std::int64_t>::min(),
                          std::numeric_limits<std::int64_t>::max(), v) &&
                   (list == nullptr || list->AddInt64(v));
        }
        default:
            return Fail("kind " + std::to_string(kind) + " is not a list kind");
        }
    }

    const char* field_ = "";
    std::size_t entry_ = kNoEntry;
    const char* part_ = nullptr;
    std::string error_;
    // Reused for every text entry: the list copies what it is given.
    std::string narrow_;
    std::u16string wide_;
};

// Byte strings are read in place: the input outlives the decoded tree.
bool ReferenceInput(msgpack::type::object_type, std::size_t, void*) { return true; }

// Unpacks the one MessagePack value after the version byte. Limits are set
// from the input's size so that no header can make msgpack allocate for
// elements that the bytes cannot hold.
WireResult Unpack(std::string_view bytes, msgpack::object_handle& handle) {
    WireResult result;
    if (bytes.empty()) {
        result.error = "empty input";
        return result;
    }
    const auto version = static_cast<unsigned char>(bytes[0]);
    if (version != kWireVersion) {
        result.error = "unsupported wire version " + std::to_string(version);
        return result;
    }
    const char* body = bytes.data() + 1;
    const std::size_t size = bytes.size() - 1;
    // Every array element takes at least one byte.
    const msgpack::unpack_limit limit(size, 0, size, size, 0, kMaxDepth);
    std::size_t offset = 0;
    try {
        handle = msgpack::unpack(body, size, offset, ReferenceInput, nullptr, limit);
    } catch (const msgpack::insufficient_bytes&) {
        result.error = "truncated";
        return result;
    } catch (const msgpack::size_overflow& e) {
        result.error = std::string("too large: ") + e.what();
        return result;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        result.error = std::string("malformed: ") + e.what();
        return result;
    }
    if (offset != size) {
        result.error = std::to_string(size - offset) + " trailing bytes";
        return result;
    }
    result.ok = true;
    return result;
}

WireResult Refused(const std::string& error) {
    WireResult result;
    result.error = error;
    return result;
}

}  // namespace

std::string EncodeList(const IVarList& list) {
    Writer writer(ListBytesBound(list));
    writer.List(list);
    return writer.Take();
}

WireResult DecodeList(std::string_view bytes, IVarList& out) {
    msgpack::object_handle handle;
    WireResult result = Unpack(bytes, handle);
    if (!result) return result;
    // Check everything first, then fill the output in place.
    Reader reader;
    if (!reader.List(handle.get(), nullptr)) return Refused(reader.Error());
    out.Clear();
    reader.List(handle.get(), &out);
    return result;
}

// At most how many bytes the envelope takes: its array header and kind, four
// ints, two texts and two names with their lengths, and its list.
std::size_t EnvelopeBytesBound(const Envelope& envelope) {
    constexpr std::size_t kFixed = 1 + 2 + 4 * kMaxHeaderBytes + 4 * kMaxHeaderBytes;
    return kFixed + envelope.messageId.size() + envelope.textId.size() +
           2 * (envelope.fromName.size() + envelope.toName.size()) + ListBytesBound(envelope.list);
}

std::string EncodeEnvelope(const Envelope& envelope) {
    Writer writer(EnvelopeBytesBound(envelope));
    auto& packer = writer.Packer();
    packer.pack_array(kEnvelopeFields);
    packer.pack_uint8(static_cast<std::uint8_t>(envelope.kind));
    writer.Text(envelope.messageId);
    packer.pack_int(envelope.route);
    packer.pack_int(envelope.fromServer);
    writer.Wide(envelope.fromName.data(), envelope.fromName.size());
    writer.Wide(envelope.toName.data(), envelope.toName.size());
    packer.pack_int(envelope.toServer);
    packer.pack_int(envelope.infoKind);
    writer.Text(envelope.textId);
    writer.List(envelope.list);
    return writer.Take();
}

WireResult DecodeEnvelope(std::string_view bytes, Envelope& out) {
    msgpack::object_handle handle;
    WireResult result = Unpack(bytes, handle);
    if (!result) return result;

    Reader reader;
    const msgpack::object& root = handle.get();
    if (!reader.At("envelope").Array(root, kEnvelopeFields)) return Refused(reader.Error());
    const msgpack::object* field = root.via.array.ptr;

    // The fields apart from the list; the list is checked, and only filled
    // into out once everything checked out.
    std::uint64_t kind = 0;
    std::uint64_t route = 0;
    std::string messageId;
    int fromServer = 0;
    std::u16string fromName;
    std::u16string toName;
    int toServer = 0;
    int infoKind = 0;
    std::string textId;
    if (!reader.At("kind").Unsigned(field[0], 0xFF, kind) ||
        !reader.At("message id").Text(field[1], messageId) ||
        !reader.At("route").Unsigned(field[2], 0xFF, route) ||
        !reader.At("sending server").ServerNumber(field[3], fromServer) ||
        !reader.At("sender name").Wide(field[4], &fromName) ||
        !reader.At("target name").Wide(field[5], &toName) ||
        !reader.At("target server").ServerNumber(field[6], toServer) ||
        !reader.At("info kind").Int32(field[7], infoKind) ||
        !reader.At("text id").Text(field[8], textId) ||
        !reader.List(field[9], nullptr)) {
        return Refused(reader.Error());
    }

    switch (kind) {
    case static_cast<std::uint64_t>(EnvelopeKind::PlayerMessage):
        if (route < 1 || route > 3) return Refused("route: " + std::to_string(route) + " is not 1, 2 or 3");
        break;
    case static_cast<std::uint64_t>(EnvelopeKind::ClientMessage):
    case static_cast<std::uint64_t>(EnvelopeKind::SystemInfo):
    case static_cast<std::uint64_t>(EnvelopeKind::ClientRequest):
        if (route != 0) return Refused("route: only player messages have one");
        break;
    default:
        return Refused("kind: " + std::to_string(kind) + " is not an envelope kind");
    }
    if (messageId.empty()) return Refused("message id: empty");
    if (toName.empty()) return Refused("target name: empty");
    if (kind == static_cast<std::uint64_t>(EnvelopeKind::SystemInfo)) {
        if (textId.empty()) return Refused("text id: empty");
    } else if (infoKind != 0 || !textId.empty()) {
        return Refused("info kind and text id: only system information has them");
    }

    out.kind = static_cast<EnvelopeKind>(kind);
    out.messageId = std::move(messageId);
    out.route = static_cast<int>(route);
    out.fromServer = fromServer;
    out.fromName = std::move(fromName);
    out.toName = std::move(toName);
    out.toServer = toServer;
    out.infoKind = infoKind;
    out.textId = std::move(textId);
    out.list.Clear();
    reader.List(field[9], &out.list);
    return result;
}

}  // namespace refhost
