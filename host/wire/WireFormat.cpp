#include "host/wire/WireFormat.h"

#include <msgpack.hpp>

#include <cstring>
#include <limits>
#include <new>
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

// Writes the version byte and then MessagePack values. MessagePack counts
// sizes in 32 bits: a longer byte string or list marks the output as failed
// instead of writing a cut length.
class Writer {
public:
    Writer() : sink_{out_}, packer_(sink_) { out_.push_back(static_cast<char>(kWireVersion)); }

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

    void Wide(const char16_t* text, std::size_t units) {
        if (!Fits(units) || !Fits(units * 2)) return;
        std::string bytes;
        bytes.reserve(units * 2);
        for (std::size_t i = 0; i < units; ++i) {
            bytes.push_back(static_cast<char>(text[i] & 0xFF));
            bytes.push_back(static_cast<char>(text[i] >> 8));
        }
        Bytes(bytes.data(), bytes.size());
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

// Reads the MessagePack tree with every type and range checked; the first
// failure keeps its reason and every later read fails.
class Reader {
public:
    const std::string& Error() const { return error_; }

    bool Fail(const std::string& where, const std::string& what) {
        if (error_.empty()) error_ = where + ": " + what;
        return false;
    }

    bool Unsigned(const msgpack::object& o, const std::string& where, std::uint64_t max,
                  std::uint64_t& out) {
        if (o.type != msgpack::type::POSITIVE_INTEGER) {
            return Fail(where, o.type == msgpack::type::NEGATIVE_INTEGER ? "negative"
                                                                         : "not an unsigned integer");
        }
        if (o.via.u64 > max) return Fail(where, "out of range");
        out = o.via.u64;
        return true;
    }

    bool Signed(const msgpack::object& o, const std::string& where, std::int64_t min,
                std::int64_t max, std::int64_t& out) {
        if (o.type == msgpack::type::POSITIVE_INTEGER) {
            if (o.via.u64 > static_cast<std::uint64_t>(max)) return Fail(where, "out of range");
            out = static_cast<std::int64_t>(o.via.u64);
            return true;
        }
        if (o.type == msgpack::type::NEGATIVE_INTEGER) {
            if (o.via.i64 < min) return Fail(where, "out of range");
            out = o.via.i64;
            return true;
        }
        return Fail(where, "not an integer");
    }

    bool Int32(const msgpack::object& o, const std::string& where, std::int32_t& out) {
        std::int64_t value = 0;
        if (!Signed(o, where, std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max(), value)) {
            return false;
        }
        out = static_cast<std::int32_t>(value);
        return true;
    }

    bool ServerNumber(const msgpack::object& o, const std::string& where, int& out) {
        std::uint64_t value = 0;
        if (!Unsigned(o, where, static_cast<std::uint64_t>(std::numeric_limits<int>::max()), value)) {
            return false;
        }
        out = static_cast<int>(value);
        return true;
    }

    bool Bytes(const msgpack::object& o, const std::string& where, std::string_view& out) {
        if (o.type != msgpack::type::BIN) return Fail(where, "not a byte string");
        out = std::string_view(o.via.bin.ptr, o.via.bin.size);
        return true;
    }

    // Texts handed on as NUL-terminated strings must not hold a zero.
    bool Text(const msgpack::object& o, const std::string& where, std::string& out) {
        if (o.type != msgpack::type::STR) return Fail(where, "not a text");
        const std::string_view text(o.via.str.ptr, o.via.str.size);
        if (text.find('\0') != std::string_view::npos) return Fail(where, "holds a zero byte");
        out.assign(text);
        return true;
    }

    bool Narrow(const msgpack::object& o, const std::string& where, std::string& out) {
        std::string_view bytes;
        if (!Bytes(o, where, bytes)) return false;
        if (bytes.find('\0') != std::string_view::npos) return Fail(where, "holds a zero byte");
        out.assign(bytes);
        return true;
    }

    bool Wide(const msgpack::object& o, const std::string& where, std::u16string& out) {
        std::string_view bytes;
        if (!Bytes(o, where, bytes)) return false;
        if (bytes.size() % 2 != 0) return Fail(where, "odd number of bytes for UTF-16 units");
        std::u16string text(bytes.size() / 2, u'\0');
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto low = static_cast<unsigned char>(bytes[2 * i]);
            const auto high = static_cast<unsigned char>(bytes[2 * i + 1]);
            text[i] = static_cast<char16_t>(low | (high << 8));
            if (text[i] == u'\0') return Fail(where, "holds a zero unit");
        }
        out = std::move(text);
        return true;
    }

    bool Array(const msgpack::object& o, const std::string& where, std::uint32_t size) {
        if (o.type != msgpack::type::ARRAY) return Fail(where, "not an array");
        if (o.via.array.size != size) {
            return Fail(where, std::to_string(o.via.array.size) + " elements, expected " +
                                   std::to_string(size));
        }
        return true;
    }

    bool Entry(const msgpack::object& o, const std::string& where, CVarList& list) {
        if (!Array(o, where, 2)) return false;
        const msgpack::object& value = o.via.array.ptr[1];
        std::uint64_t kind = 0;
        if (!Unsigned(o.via.array.ptr[0], where + " kind", 0xFF, kind)) return false;
        switch (kind) {
        case VARKIND_INT: {
            std::int32_t v = 0;
            return Int32(value, where, v) && list.AddInt(v);
        }
        case VARKIND_FLOAT: {
            std::uint64_t bits = 0;
            if (!Unsigned(value, where + " float bits", 0xFFFFFFFFu, bits)) return false;
            const auto bits32 = static_cast<std::uint32_t>(bits);
            float v;
            std::memcpy(&v, &bits32, sizeof v);
            return list.AddFloat(v);
        }
        case VARKIND_STRING: {
            std::string v;
            return Narrow(value, where, v) && list.AddString(v.c_str());
        }
        case VARKIND_WIDESTR: {
            std::u16string v;
            return Wide(value, where, v) && list.AddWideStr(v.c_str());
        }
        case VARKIND_OBJECT: {
            std::uint64_t ident = 0;
            std::uint64_t serial = 0;
            if (!Array(value, where + " object id", 2) ||
                !Unsigned(value.via.array.ptr[0], where + " object id", 0xFFFFFFFFu, ident) ||
                !Unsigned(value.via.array.ptr[1], where + " object id", 0xFFFFFFFFu, serial)) {
                return false;
            }
            return list.AddObject(ObjectId(static_cast<std::uint32_t>(ident),
                                           static_cast<std::uint32_t>(serial)));
        }
        case VARKIND_USERDATA: {
            std::string_view v;
            return Bytes(value, where, v) && list.AddUserData(v.data(), v.size());
        }
        case VARKIND_INT64: {
            std::int64_t v = 0;
            return Signed(value, where, std::numeric_limits<std::int64_t>::min(),
                          std::numeric_limits<std::int64_t>::max(), v) &&
                   list.AddInt64(v);
        }
        default:
            return Fail(where, "kind " + std::to_string(kind) + " is not a list kind");
        }
    }

    bool List(const msgpack::object& o, const std::string& where, CVarList& list) {
        if (o.type != msgpack::type::ARRAY) return Fail(where, "not an array");
        for (std::uint32_t i = 0; i < o.via.array.size; ++i) {
            if (!Entry(o.via.array.ptr[i], "entry " + std::to_string(i), list)) return false;
        }
        return true;
    }

private:
    std::string error_;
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
    Writer writer;
    writer.List(list);
    return writer.Take();
}

WireResult DecodeList(std::string_view bytes, IVarList& out) {
    msgpack::object_handle handle;
    WireResult result = Unpack(bytes, handle);
    if (!result) return result;
    Reader reader;
    CVarList list;
    if (!reader.List(handle.get(), "list", list)) return Refused(reader.Error());
    out.Clear();
    out.AppendList(list);
    return result;
}

std::string EncodeEnvelope(const Envelope& envelope) {
    Writer writer;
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
    if (!reader.Array(root, "envelope", kEnvelopeFields)) return Refused(reader.Error());
    const msgpack::object* field = root.via.array.ptr;

    Envelope decoded;
    std::uint64_t kind = 0;
    std::uint64_t route = 0;
    if (!reader.Unsigned(field[0], "kind", 0xFF, kind) ||
        !reader.Text(field[1], "message id", decoded.messageId) ||
        !reader.Unsigned(field[2], "route", 0xFF, route) ||
        !reader.ServerNumber(field[3], "sending server", decoded.fromServer) ||
        !reader.Wide(field[4], "sender name", decoded.fromName) ||
        !reader.Wide(field[5], "target name", decoded.toName) ||
        !reader.ServerNumber(field[6], "target server", decoded.toServer) ||
        !reader.Int32(field[7], "info kind", decoded.infoKind) ||
        !reader.Text(field[8], "text id", decoded.textId) ||
        !reader.List(field[9], "list", decoded.list)) {
        return Refused(reader.Error());
    }
    decoded.route = static_cast<int>(route);

    switch (kind) {
    case static_cast<std::uint64_t>(EnvelopeKind::PlayerMessage):
        if (route < 1 || route > 3) return Refused("route: " + std::to_string(route) + " is not 1, 2 or 3");
        break;
    case static_cast<std::uint64_t>(EnvelopeKind::ClientMessage):
    case static_cast<std::uint64_t>(EnvelopeKind::SystemInfo):
        if (route != 0) return Refused("route: only player messages have one");
        break;
    default:
        return Refused("kind: " + std::to_string(kind) + " is not an envelope kind");
    }
    decoded.kind = static_cast<EnvelopeKind>(kind);
    if (decoded.messageId.empty()) return Refused("message id: empty");
    if (decoded.toName.empty()) return Refused("target name: empty");
    if (decoded.kind == EnvelopeKind::SystemInfo) {
        if (decoded.textId.empty()) return Refused("text id: empty");
    } else if (decoded.infoKind != 0 || !decoded.textId.empty()) {
        return Refused("info kind and text id: only system information has them");
    }
    out = decoded;
    return result;
}

}  // namespace refhost
