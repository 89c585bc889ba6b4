/*
 * Tests the wire format that turns value lists and envelopes into versioned MessagePack bytes and
 * back. Each round trip encodes with EncodeList or EncodeEnvelope, decodes with DecodeList or
 * DecodeEnvelope, and compares both sides through Describe, which prints every entry's tag and
 * exact value, so float bits and raw bytes must match. Malformed inputs are built by hand with
 * msgpack's packer through RawEnvelope, whose per-field callbacks can each be swapped to break one
 * field at a time. A refused decode must carry an error text with a given phrase and leave its
 * output as it was. HugeList reports sizes that MessagePack cannot count, to check that encoding
 * then yields an empty string.
 */
#include "host/wire/WireFormat.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ListBuilder.h"

namespace refhost {
namespace {

// Builds a float from an exact 32-bit pattern through memcpy, so signed zeros and NaN payloads can
// be written bit for bit; a numeric cast would convert the value instead.
float FloatFromBits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// One line per entry with the tag word and the exact value: floats by their
// bits, texts and user data byte by byte.
std::vector<std::string> Describe(const IVarList& list) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.GetCount(); ++i) {
        char line[64];
        // The tag is printed as two hex digits and a colon, so an int 2 with tag 2 becomes "02:2",
        // the form the output-replacement test compares against.
        std::snprintf(line, sizeof line, "%02x:", static_cast<unsigned>(list.GetTag(i)));
        std::string text = line;
        switch (list.GetType(i)) {
        case VARKIND_INT:
            text += std::to_string(list.GetInt(i));
            break;
        case VARKIND_INT64:
            // The "L" keeps an int64 apart from an int of the same number, since both print as
            // plain decimals.
            text += std::to_string(list.GetInt64(i)) + "L";
            break;
        case VARKIND_FLOAT: {
            const float value = list.GetFloat(i);
            std::uint32_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            // Floats are compared by bits, because NaN never equals itself and -0.0 equals 0.0
            // under ==; 1.5 from EveryKind prints as "f3fc00000".
            std::snprintf(line, sizeof line, "f%08x", static_cast<unsigned>(bits));
            text += line;
            break;
        }
        case VARKIND_STRING:
            // Each byte is printed as an unsigned decimal with a trailing comma, so high bytes are
            // not sign-extended and an empty text leaves nothing after the colon.
            for (const char* p = list.GetString(i); *p != '\0'; ++p) {
                text += std::to_string(static_cast<unsigned char>(*p)) + ",";
            }
            break;
        case VARKIND_WIDESTR:
            // Wide units are printed one by one as numbers up to the first zero unit, so unpaired
            // surrogates show as they are instead of being converted.
            for (const char16_t* p = list.GetWideStr(i); *p != u'\0'; ++p) {
                text += "u" + std::to_string(static_cast<unsigned>(*p)) + ",";
            }
            break;
        case VARKIND_OBJECT: {
            const ObjectId id = list.GetObject(i);
            text += "#" + std::to_string(id.ident) + "." + std::to_string(id.serial);
            break;
        }
        case VARKIND_USERDATA: {
            std::size_t size = 0;
            // GetUserData fills size; the length is printed first so embedded zero bytes and an
            // empty block both stay visible, and with size 0 the pointer is never read.
            const auto* bytes = static_cast<const unsigned char*>(list.GetUserData(i, size));
            text += "<" + std::to_string(size) + ">";
            for (std::size_t k = 0; k < size; ++k) text += std::to_string(bytes[k]) + ",";
            break;
        }
        default:
            // An unknown type still yields a line, so a decoded entry of the wrong type shows up
            // as a mismatch rather than being skipped.
            text += "?";
        }
        out.push_back(text);
    }
    return out;
}

// Every value kind at its edges, and enough entries and payload to leave a
// list's inline room.
CVarList EveryKind() {
    CVarList list;
    list.AddInt(0);
    // The int32 and int64 extremes exercise the widest integer forms in both directions.
    list.AddInt(std::numeric_limits<std::int32_t>::min());
    list.AddInt(std::numeric_limits<std::int32_t>::max());
    list.AddInt64(std::numeric_limits<std::int64_t>::min());
    list.AddInt64(std::numeric_limits<std::int64_t>::max());
    list.AddInt64(-1);
    for (std::uint32_t bits : {0x00000000u, 0x80000000u /* -0.0 */, 0x7f800000u /* +inf */,
                               0xff800000u /* -inf */, 0x7fc00000u /* quiet NaN */,
                               0x7f800001u /* signalling NaN */, 0xffc12345u /* NaN, payload */,
                               0x00000001u /* smallest subnormal */, 0x3fc00000u /* 1.5 */}) {
        list.AddFloat(FloatFromBits(bits));
    }
    list.AddString("");
    list.AddString("plain");
    list.AddString("\xd6\xd0\xce\xc4\x80\xff");  // GBK bytes, euro sign, a stray byte
    list.AddWideStr(u"");
    list.AddWideStr(u"Bob\u4e2d\uffff");
    const char16_t lone[] = {0xD800, u'x', 0xDC00, 0xDBFF, 0};  // unpaired surrogates
    list.AddWideStr(lone);
    // A default id, one with both halves all ones, and a plain one together cover both extremes
    // and a small value.
    list.AddObject(ObjectId());
    list.AddObject(ObjectId(0xFFFFFFFFu, 0xFFFFFFFFu));
    list.AddObject(ObjectId(2, 77));
    // A null pointer with size 0 is the empty user-data case; Describe prints it as "<0>".
    list.AddUserData(nullptr, 0);
    const char withNuls[] = {'\0', 'a', '\0', '\0', 'b', '\0'};
    list.AddUserData(withNuls, sizeof withNuls);
    // Three hundred bytes counting up and wrapping after 255 (the cast keeps the low eight bits);
    // the length is past what a one-byte MessagePack length can hold.
    std::vector<unsigned char> block(300);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i);
    list.AddUserData(block.data(), block.size());
    return list;
}

// Fills the shared fields identically for every kind and sets only what that kind carries: a route
// for PlayerMessage, an info kind and text id for SystemInfo. The other kinds leave those fields
// at the Envelope defaults, since the malformed cases below show the decoder refusing a route or
// text id on kinds that do not carry one.
Envelope SampleEnvelope(EnvelopeKind kind) {
    Envelope e;
    e.kind = kind;
    // A non-empty message id without zero bytes, both of which the decoder requires.
    e.messageId = "srv1-0000000042";
    e.fromServer = 1;
    e.fromName = u"Alice";
    // The target name must be non-empty; this one starts with a unit outside ASCII.
    e.toName = u"\u9ec4Bob";
    e.toServer = 2;
    switch (kind) {
    case EnvelopeKind::PlayerMessage:
        e.route = 2;
        e.list.AddInt(135);
        e.list.AddWideStr(u"Alice");
        break;
    case EnvelopeKind::ClientMessage:
        e.list.AddInt(20500);
        e.list.AddWideStr(u"<Player/>");
        break;
    case EnvelopeKind::SystemInfo:
        e.infoKind = 2;
        e.textId = "7920";
        e.list.AddWideStr(u"Nobody");
        break;
    case EnvelopeKind::ClientRequest:
        e.list.AddInt(20010);
        e.list.AddWideStr(u"Bob");
        break;
    }
    return e;
}

// Compares every envelope field, the list through Describe so tags and exact bits are checked too.
void ExpectSameEnvelope(const Envelope& expected, const Envelope& actual) {
    EXPECT_EQ(expected.kind, actual.kind);
    EXPECT_EQ(expected.messageId, actual.messageId);
    EXPECT_EQ(expected.route, actual.route);
    EXPECT_EQ(expected.fromServer, actual.fromServer);
    EXPECT_EQ(expected.fromName, actual.fromName);
    EXPECT_EQ(expected.toName, actual.toName);
    EXPECT_EQ(expected.toServer, actual.toServer);
    EXPECT_EQ(expected.infoKind, actual.infoKind);
    EXPECT_EQ(expected.textId, actual.textId);
    EXPECT_EQ(Describe(expected.list), Describe(actual.list));
}

TEST(WireFormatTest, ListRoundTripsEveryKindExactly) {
    const CVarList list = EveryKind();
    const std::string bytes = EncodeList(list);
    ASSERT_FALSE(bytes.empty());
    // The first byte of any encoding is the wire version, ahead of the MessagePack data.
    EXPECT_EQ(static_cast<char>(kWireVersion), bytes[0]);

    CVarList decoded;
    const WireResult result = DecodeList(bytes, decoded);
    // WireResult converts to bool; on failure its error text is streamed into the message.
    ASSERT_TRUE(result) << result.error;
    EXPECT_EQ(Describe(list), Describe(decoded));

    CVarList empty;
    // decoded still holds EveryKind here, so a count of 0 shows that a successful decode replaces
    // the old entries instead of appending to them.
    ASSERT_TRUE(DecodeList(EncodeList(empty), decoded));
    EXPECT_EQ(0u, decoded.GetCount());
}

// A version-1 encoding written once; stored messages and saved data of an
// older build must keep decoding, and encoding must keep producing it.
TEST(WireFormatTest, VersionOneBytesStayReadable) {
    // The length 19 is passed explicitly because the literal holds zero bytes that would end a C
    // string; the wide text travels as a byte string of two bytes per unit, low byte first.
    const std::string bytes("\x01\x93"
                            "\x92\x02\xcc\x87"                     // int 135
                            "\x92\x05\xc4\x04" "A\0l\0"            // wide "Al"
                            "\x92\x06\x92\x01\x05",                // object 1.5
                            19);
    CVarList decoded;
    const WireResult result = DecodeList(bytes, decoded);
    ASSERT_TRUE(result) << result.error;
    const CVarList expected = List([](CVarList& l) { l << 135 << u"Al" << ObjectId(1, 5); });
    EXPECT_EQ(Describe(expected), Describe(decoded));
    // Encoding the same values must reproduce these bytes exactly, so the encoder has to choose
    // the same forms byte for byte.
    EXPECT_EQ(bytes, EncodeList(expected));
}

TEST(WireFormatTest, MarksAreDroppedAsByACopy) {
    CVarList list;
    // The mark is the first argument and the value the second, as the GetMark and GetInt checks
    // below show.
    list.AddIntWithMark(3, 7);
    list.AddWideStrWithMark(15, u"Bob");
    list.AddObjectWithMark(1, ObjectId(1, 2));
    CVarList decoded;
    ASSERT_TRUE(DecodeList(EncodeList(list), decoded));
    // Copying a list drops its marks too, so the decoded list must describe the same as the copy,
    // not the marked original.
    EXPECT_EQ(Describe(CVarList(list)), Describe(decoded));
    EXPECT_EQ(0, decoded.GetMark(0));
    EXPECT_EQ(7, decoded.GetInt(0));
    // The upper four tag bits hold the mark and must be clear after decoding; a marked tag such as
    // 0x32 is refused on the wire.
    EXPECT_EQ(0u, decoded.GetTag(1) & 0xF0u);
}

TEST(WireFormatTest, DecodedListReplacesTheOutputOnlyOnSuccess) {
    CVarList out = List([](CVarList& l) { l << 1 << "old"; });
    std::string bytes = EncodeList(List([](CVarList& l) { l << 2; }));
    ASSERT_TRUE(DecodeList(bytes, out));
    EXPECT_EQ(std::vector<std::string>{"02:2"}, Describe(out));

    // Dropping the last byte truncates the data; the refused decode must keep out exactly as the
    // last successful one left it.
    bytes.pop_back();
    EXPECT_FALSE(DecodeList(bytes, out));
    EXPECT_EQ(std::vector<std::string>{"02:2"}, Describe(out));
}

TEST(WireFormatTest, EnvelopeOfEachKindRoundTrips) {
    for (EnvelopeKind kind : {EnvelopeKind::PlayerMessage, EnvelopeKind::ClientMessage, EnvelopeKind::SystemInfo,
                              EnvelopeKind::ClientRequest}) {
        // The kind is traced as its number so a failure names which envelope kind broke.
        SCOPED_TRACE(static_cast<int>(kind));
        Envelope sent = SampleEnvelope(kind);
        // Appending EveryKind makes each envelope carry every value kind and a list past its
        // inline room.
        sent.list.AppendList(EveryKind());
        Envelope received;
        const WireResult result = DecodeEnvelope(EncodeEnvelope(sent), received);
        ASSERT_TRUE(result) << result.error;
        ExpectSameEnvelope(sent, received);
    }
    // A stored message from a sender who no longer exists has no sender
    // name and no sending server.
    Envelope stored = SampleEnvelope(EnvelopeKind::PlayerMessage);
    // Route 3 is accepted for a player message, unlike routes 0 and 4 in the malformed table.
    stored.route = 3;
    stored.fromServer = 0;
    // Zero servers and an empty sender name are accepted, while an empty target name is refused.
    stored.fromName.clear();
    stored.toServer = 0;
    Envelope received;
    ASSERT_TRUE(DecodeEnvelope(EncodeEnvelope(stored), received));
    ExpectSameEnvelope(stored, received);
}

TEST(WireFormatTest, EveryTruncationIsRefused) {
    Envelope envelope = SampleEnvelope(EnvelopeKind::SystemInfo);
    envelope.list.AppendList(EveryKind());
    const std::string bytes = EncodeEnvelope(envelope);
    const std::string listBytes = EncodeList(envelope.list);
    // Every prefix shorter than the full encoding, including the empty one, must be refused with a
    // non-empty error.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        Envelope out;
        const WireResult result = DecodeEnvelope(std::string_view(bytes.data(), size), out);
        EXPECT_FALSE(result) << "envelope cut to " << size << " bytes";
        EXPECT_FALSE(result.error.empty());
    }
    for (std::size_t size = 0; size < listBytes.size(); ++size) {
        CVarList out;
        EXPECT_FALSE(DecodeList(std::string_view(listBytes.data(), size), out))
            << "list cut to " << size << " bytes";
        // A fresh list must stay empty after a refused decode.
        EXPECT_EQ(0u, out.GetCount());
    }
}

// --- malformed inputs, written with msgpack's packer

struct Sink {
    // msgpack's packer writes through any object with write(const char*, size_t); this one appends
    // to a string.
    std::string bytes;
    void write(const char* data, std::size_t size) { bytes.append(data, size); }
};
using Pack = msgpack::packer<Sink>;

// Writes a bin header and then its body; MessagePack lengths are 32-bit, hence the casts.
void Bin(Pack& p, const std::string& bytes) {
    p.pack_bin(static_cast<std::uint32_t>(bytes.size()));
    p.pack_bin_body(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// Same as Bin but in the str family, used where the decoder expects text or must refuse one.
void Str(Pack& p, const std::string& text) {
    p.pack_str(static_cast<std::uint32_t>(text.size()));
    p.pack_str_body(text.data(), static_cast<std::uint32_t>(text.size()));
}

// An envelope's fields as they go on the wire, each one replaceable.
struct RawEnvelope {
    // The defaults form a valid kind-1 envelope, a player message on route 1, with one field per
    // callback in wire order.
    std::function<void(Pack&)> kind = [](Pack& p) { p.pack_uint8(1); };
    std::function<void(Pack&)> messageId = [](Pack& p) { Str(p, "m-1"); };
    std::function<void(Pack&)> route = [](Pack& p) { p.pack_uint8(1); };
    std::function<void(Pack&)> fromServer = [](Pack& p) { p.pack_uint8(1); };
    std::function<void(Pack&)> fromName = [](Pack& p) { Bin(p, std::string("A\0", 2)); };
    std::function<void(Pack&)> toName = [](Pack& p) { Bin(p, std::string("B\0", 2)); };
    std::function<void(Pack&)> toServer = [](Pack& p) { p.pack_uint8(1); };
    std::function<void(Pack&)> infoKind = [](Pack& p) { p.pack_uint8(0); };
    std::function<void(Pack&)> textId = [](Pack& p) { Str(p, ""); };
    std::function<void(Pack&)> list = [](Pack& p) { p.pack_array(0); };
    // Nine cuts off the list, eleven appends one nil, so the element-count checks can be hit
    // alone.
    std::uint32_t fieldCount = 10;  // fewer drops the last fields, more adds nils

    std::string Bytes() const {
        Sink sink;
        // The version byte goes in raw ahead of the packer's output, matching the real encoding.
        sink.bytes.push_back(static_cast<char>(kWireVersion));
        Pack p(sink);
        p.pack_array(fieldCount);
        std::uint32_t written = 0;
        for (const auto* field : {&kind, &messageId, &route, &fromServer, &fromName, &toName,
                                  &toServer, &infoKind, &textId, &list}) {
            // written counts every field in turn, so only the first fieldCount are packed.
            if (written++ < fieldCount) (*field)(p);
        }
        // Pads with nils when fieldCount exceeds the ten fields.
        for (; written < fieldCount; ++written) p.pack_nil();
        return sink.bytes;
    }
};

// Starts from the valid defaults and applies one change, so each case breaks one thing.
RawEnvelope With(std::function<void(RawEnvelope&)> change) {
    RawEnvelope raw;
    change(raw);
    return raw;
}

// A list of one entry [kind, value].
std::function<void(Pack&)> OneEntry(int kind, std::function<void(Pack&)> value) {
    // Packs a list of one entry, an array of two: the kind number, then what value writes.
    return [kind, value](Pack& p) {
        p.pack_array(1);
        p.pack_array(2);
        p.pack_int(kind);
        value(p);
    };
}

RawEnvelope WithEntry(int kind, std::function<void(Pack&)> value) {
    RawEnvelope raw;
    raw.list = OneEntry(kind, value);
    return raw;
}

// Checks that the base of the malformed table decodes, so every refusal below is caused by its own
// change; toName "B\0" decodes to u"B".
TEST(WireFormatTest, TheRawEnvelopeOfTheMalformedTableIsValid) {
    Envelope out;
    const WireResult result = DecodeEnvelope(RawEnvelope().Bytes(), out);
    ASSERT_TRUE(result) << result.error;
    EXPECT_EQ(u"B", out.toName);
    const WireResult withEntry =
        DecodeEnvelope(WithEntry(VARKIND_INT, [](Pack& p) { p.pack_int(5); }).Bytes(), out);
    ASSERT_TRUE(withEntry) << withEntry.error;
    EXPECT_EQ(5, out.list.GetInt(0));
}

TEST(WireFormatTest, MalformedEnvelopesAreRefusedWithAReason) {
    const std::string valid = RawEnvelope().Bytes();
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;  // a part of the error text
    };
    // Each reason is a fragment searched for in the error text, not the whole message.
    const Case cases[] = {
        {"empty", "", "empty"},
        {"version 0", std::string(1, '\0') + valid.substr(1), "version 0"},
        {"version 2", "\x02" + valid.substr(1), "version 2"},
        {"only the version", valid.substr(0, 1), "truncated"},
        {"trailing byte", valid + '\0', "1 trailing"},
        {"two values", valid + valid.substr(1), "trailing"},
        {"never-used byte 0xc1", "\x01\xc1", "malformed"},
        {"root is nil", "\x01\xc0", "envelope: not an array"},
        {"root is a map", "\x01\x80", "envelope: not an array"},
        {"array count beyond the data", std::string("\x01\xdd\xff\xff\xff\xff\x01", 7), "too large"},
        {"map count beyond the data", std::string("\x01\xdf\x7f\xff\xff\xff\x01\x01", 8), "too large"},
        {"bin length beyond the data", std::string("\x01\xc6\xff\xff\xff\xf0" "ab", 8), "truncated"},
        {"str length beyond the data", std::string("\x01\xdb\x00\x01\x00\x00" "ab", 8), "truncated"},
        {"ext type", std::string("\x01\xd4\x01\x00", 4), "too large"},
        {"nine fields", With([](RawEnvelope& r) { r.fieldCount = 9; }).Bytes(), "9 elements"},
        {"eleven fields", With([](RawEnvelope& r) { r.fieldCount = 11; }).Bytes(), "11 elements"},
        {"kind 0", With([](RawEnvelope& r) { r.kind = [](Pack& p) { p.pack_uint8(0); }; }).Bytes(), "kind"},
        {"kind 5, the first past the last", With([](RawEnvelope& r) { r.kind = [](Pack& p) { p.pack_uint8(5); }; }).Bytes(), "kind"},
        {"kind 257", With([](RawEnvelope& r) { r.kind = [](Pack& p) { p.pack_uint16(257); }; }).Bytes(), "kind: out of range"},
        {"kind as text", With([](RawEnvelope& r) { r.kind = [](Pack& p) { Str(p, "1"); }; }).Bytes(), "kind: not an unsigned"},
        {"message id empty", With([](RawEnvelope& r) { r.messageId = [](Pack& p) { Str(p, ""); }; }).Bytes(), "message id: empty"},
        {"message id as bin", With([](RawEnvelope& r) { r.messageId = [](Pack& p) { Bin(p, "m"); }; }).Bytes(), "message id: not a text"},
        {"message id with a zero", With([](RawEnvelope& r) { r.messageId = [](Pack& p) { Str(p, std::string("m\0x", 3)); }; }).Bytes(), "message id: holds a zero"},
        {"player message on route 0", With([](RawEnvelope& r) { r.route = [](Pack& p) { p.pack_uint8(0); }; }).Bytes(), "route"},
        {"player message on route 4", With([](RawEnvelope& r) { r.route = [](Pack& p) { p.pack_uint8(4); }; }).Bytes(), "route"},
        {"negative route", With([](RawEnvelope& r) { r.route = [](Pack& p) { p.pack_int8(-1); }; }).Bytes(), "route: negative"},
        {"client message with a route", With([](RawEnvelope& r) { r.kind = [](Pack& p) { p.pack_uint8(2); }; }).Bytes(), "route"},
        {"client request with a route", With([](RawEnvelope& r) { r.kind = [](Pack& p) { p.pack_uint8(4); }; }).Bytes(), "route"},
        {"client request with a text id", With([](RawEnvelope& r) {
             // Kind 4 also needs route 0, or it would be refused for the route before the text id
             // is reached.
             r.kind = [](Pack& p) { p.pack_uint8(4); };
             r.route = [](Pack& p) { p.pack_uint8(0); };
             r.textId = [](Pack& p) { Str(p, "7920"); };
         }).Bytes(), "text id"},
        {"negative sending server", With([](RawEnvelope& r) { r.fromServer = [](Pack& p) { p.pack_int8(-1); }; }).Bytes(), "sending server: negative"},
        {"target server past int", With([](RawEnvelope& r) { r.toServer = [](Pack& p) { p.pack_uint32(0x80000000u); }; }).Bytes(), "target server: out of range"},
        {"target name empty", With([](RawEnvelope& r) { r.toName = [](Pack& p) { Bin(p, ""); }; }).Bytes(), "target name: empty"},
        {"target name odd bytes", With([](RawEnvelope& r) { r.toName = [](Pack& p) { Bin(p, "Bo"  "b"); }; }).Bytes(), "target name: odd"},
        {"target name zero unit", With([](RawEnvelope& r) { r.toName = [](Pack& p) { Bin(p, std::string("B\0\0\0", 4)); }; }).Bytes(), "target name: holds a zero"},
        {"sender name as str", With([](RawEnvelope& r) { r.fromName = [](Pack& p) { Str(p, std::string("A\0", 2)); }; }).Bytes(), "sender name: not a byte string"},
        {"info kind on a player message", With([](RawEnvelope& r) { r.infoKind = [](Pack& p) { p.pack_uint8(2); }; }).Bytes(), "info kind"},
        {"text id on a player message", With([](RawEnvelope& r) { r.textId = [](Pack& p) { Str(p, "7920"); }; }).Bytes(), "text id"},
        {"info kind past int", With([](RawEnvelope& r) { r.infoKind = [](Pack& p) { p.pack_int64(-(1LL << 40)); }; }).Bytes(), "info kind: out of range"},
        {"system information without a text id", With([](RawEnvelope& r) {
             // Kind 3 with route 0 and the default empty text id isolates the text id check.
             r.kind = [](Pack& p) { p.pack_uint8(3); };
             r.route = [](Pack& p) { p.pack_uint8(0); };
         }).Bytes(), "text id: empty"},
        {"text id with a zero", With([](RawEnvelope& r) {
             // The zero inside the text id is the only fault left once kind and route are valid.
             r.kind = [](Pack& p) { p.pack_uint8(3); };
             r.route = [](Pack& p) { p.pack_uint8(0); };
             r.textId = [](Pack& p) { Str(p, std::string("79\0" "20", 5)); };
         }).Bytes(), "text id: holds a zero"},
        {"list is a map", With([](RawEnvelope& r) { r.list = [](Pack& p) { p.pack_map(0); }; }).Bytes(), "list: not an array"},
        {"entry is not an array", With([](RawEnvelope& r) { r.list = [](Pack& p) { p.pack_array(1); p.pack_int(2); }; }).Bytes(), "entry 0: not an array"},
        {"entry of three elements", With([](RawEnvelope& r) { r.list = [](Pack& p) { p.pack_array(1); p.pack_array(3); p.pack_int(2); p.pack_int(1); p.pack_int(1); }; }).Bytes(), "entry 0: 3 elements"},
        {"entry count beyond the data", With([](RawEnvelope& r) { r.list = [](Pack& p) { p.pack_array(1000); }; }).Bytes(), "too large"},
        {"kind 0 entry", WithEntry(0, [](Pack& p) { p.pack_int(0); }).Bytes(), "kind 0 is not"},
        {"kind 1 entry", WithEntry(1, [](Pack& p) { p.pack_true(); }).Bytes(), "kind 1 is not"},
        {"kind 9 entry", WithEntry(9, [](Pack& p) { p.pack_int(0); }).Bytes(), "kind 9 is not"},
        {"marked kind 0x32", WithEntry(0x32, [](Pack& p) { p.pack_int(7); }).Bytes(), "kind 50 is not"},
        {"negative kind", WithEntry(-2, [](Pack& p) { p.pack_int(7); }).Bytes(), "entry 0 kind: negative"},
        {"int above 32 bits", WithEntry(VARKIND_INT, [](Pack& p) { p.pack_int64(1LL << 31); }).Bytes(), "out of range"},
        {"int below 32 bits", WithEntry(VARKIND_INT, [](Pack& p) { p.pack_int64(-(1LL << 31) - 1); }).Bytes(), "out of range"},
        {"int as a float", WithEntry(VARKIND_INT, [](Pack& p) { p.pack_double(1.5); }).Bytes(), "not an integer"},
        {"int64 above 63 bits", WithEntry(VARKIND_INT64, [](Pack& p) { p.pack_uint64(1ULL << 63); }).Bytes(), "out of range"},
        {"int64 as nil", WithEntry(VARKIND_INT64, [](Pack& p) { p.pack_nil(); }).Bytes(), "not an integer"},
        {"float as a msgpack float", WithEntry(VARKIND_FLOAT, [](Pack& p) { p.pack_float(1.5f); }).Bytes(), "not an unsigned"},
        {"float bits past 32", WithEntry(VARKIND_FLOAT, [](Pack& p) { p.pack_uint64(1ULL << 32); }).Bytes(), "out of range"},
        {"string as str", WithEntry(VARKIND_STRING, [](Pack& p) { Str(p, "x"); }).Bytes(), "not a byte string"},
        {"string with a zero", WithEntry(VARKIND_STRING, [](Pack& p) { Bin(p, std::string("a\0b", 3)); }).Bytes(), "holds a zero"},
        {"wide string odd bytes", WithEntry(VARKIND_WIDESTR, [](Pack& p) { Bin(p, "abc"); }).Bytes(), "odd"},
        {"wide string zero unit", WithEntry(VARKIND_WIDESTR, [](Pack& p) { Bin(p, std::string("a\0\0\0", 4)); }).Bytes(), "holds a zero"},
        {"object id of one half", WithEntry(VARKIND_OBJECT, [](Pack& p) { p.pack_array(1); p.pack_uint8(1); }).Bytes(), "1 elements"},
        {"object id of three", WithEntry(VARKIND_OBJECT, [](Pack& p) { p.pack_array(3); p.pack_uint8(1); p.pack_uint8(1); p.pack_uint8(1); }).Bytes(), "3 elements"},
        {"object id half negative", WithEntry(VARKIND_OBJECT, [](Pack& p) { p.pack_array(2); p.pack_int8(-1); p.pack_uint8(1); }).Bytes(), "negative"},
        {"object id half past 32 bits", WithEntry(VARKIND_OBJECT, [](Pack& p) { p.pack_array(2); p.pack_uint8(1); p.pack_uint64(1ULL << 32); }).Bytes(), "out of range"},
        {"object id as bin", WithEntry(VARKIND_OBJECT, [](Pack& p) { Bin(p, std::string(8, '\1')); }).Bytes(), "not an array"},
        {"object id nested too deep", WithEntry(VARKIND_OBJECT, [](Pack& p) { p.pack_array(2); p.pack_array(0); p.pack_array(0); }).Bytes(), "too large"},
        {"user data as str", WithEntry(VARKIND_USERDATA, [](Pack& p) { Str(p, "x"); }).Bytes(), "not a byte string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // out starts as a full sample envelope so the check below can see any field a refused
        // decode changed.
        Envelope out = SampleEnvelope(EnvelopeKind::ClientMessage);
        const WireResult result = DecodeEnvelope(c.bytes, out);
        EXPECT_FALSE(result);
        EXPECT_NE(std::string::npos, result.error.find(c.reason)) << "error: " << result.error;
        // A refused decode must leave every field of out as it was.
        ExpectSameEnvelope(SampleEnvelope(EnvelopeKind::ClientMessage), out);
    }
}

TEST(WireFormatTest, ListDecoderRefusesAnEnvelopeAndTheReverse) {
    const Envelope envelope = SampleEnvelope(EnvelopeKind::PlayerMessage);
    CVarList list;
    // Envelope bytes must not pass as a list, nor list bytes as an envelope.
    EXPECT_FALSE(DecodeList(EncodeEnvelope(envelope), list));
    Envelope out;
    EXPECT_FALSE(DecodeEnvelope(EncodeList(envelope.list), out));
}

// A list that reports sizes no real list reaches; reading the payload of
// such an entry would run off the small buffer behind it.
class HugeList final : public IVarList {
public:
    // count is reported by GetCount and userDataSize by every GetUserData call, whatever the real
    // buffer holds.
    HugeList(std::size_t count, std::size_t userDataSize) : count_(count), size_(userDataSize) {}

    // Adds report success and store nothing; only the getters matter to the encoder.
    bool AddInt(std::int32_t) override { return true; }
    bool AddInt64(std::int64_t) override { return true; }
    bool AddFloat(float) override { return true; }
    bool AddString(const char*) override { return true; }
    bool AddWideStr(const char16_t*) override { return true; }
    bool AddObject(const ObjectId&) override { return true; }
    bool AddUserData(const void*, std::size_t) override { return true; }
    bool AddIntWithMark(int, std::int32_t) override { return true; }
    bool AddFloatWithMark(int, float) override { return true; }
    bool AddStringWithMark(int, const char*) override { return true; }
    bool AddWideStrWithMark(int, const char16_t*) override { return true; }
    bool AddObjectWithMark(int, const ObjectId&) override { return true; }
    bool AppendList(const IVarList&) override { return true; }
    bool AppendRange(const IVarList&, std::size_t, std::size_t) override { return true; }
    void Clear() override {}
    bool IsEmpty() const override { return count_ == 0; }
    std::size_t GetCount() const override { return count_; }
    // Every entry reports itself as user data, so encoding reaches GetUserData for each one.
    std::uint32_t GetTag(std::size_t) const override { return VARKIND_USERDATA; }
    int GetType(std::size_t) const override { return VARKIND_USERDATA; }
    int GetMark(std::size_t) const override { return 0; }
    std::int32_t GetInt(std::size_t) const override { return 0; }
    std::int64_t GetInt64(std::size_t) const override { return 0; }
    float GetFloat(std::size_t) const override { return 0; }
    const char* GetString(std::size_t) const override { return ""; }
    const char16_t* GetWideStr(std::size_t) const override { return u""; }
    ObjectId GetObject(std::size_t) const override { return ObjectId(); }
    const void* GetUserData(std::size_t, std::size_t& size) const override {
        size = size_;
        // The size can exceed the four bytes returned, which is what the encoder must refuse
        // before reading the payload.
        return bytes_;
    }
    // Setters report failure, as the list holds no real values.
    bool SetInt(std::size_t, std::int32_t) override { return false; }
    bool SetFloat(std::size_t, float) override { return false; }
    bool SetString(std::size_t, const char*) override { return false; }
    bool SetWideStr(std::size_t, const char16_t*) override { return false; }
    bool SetObject(std::size_t, const ObjectId&) override { return false; }

private:
    std::size_t count_;
    std::size_t size_;
    char bytes_[4] = {1, 2, 3, 4};
};

TEST(WireFormatTest, WhatMessagePackCannotCountIsNotEncoded) {
    // 2^32 is one past the largest count a MessagePack array or byte string can hold.
    constexpr std::size_t kTooMany = std::size_t{1} << 32;
    // A count too large for an array makes EncodeList return an empty string, which never begins
    // with a version byte.
    EXPECT_EQ("", EncodeList(HugeList(kTooMany, 1)));
    EXPECT_EQ("", EncodeList(HugeList(1, kTooMany)));

    // The same list with sizes that fit encodes and decodes.
    CVarList decoded;
    // Two entries of four bytes fit within the real buffer, so the same class encodes and decodes
    // normally.
    ASSERT_TRUE(DecodeList(EncodeList(HugeList(2, 4)), decoded));
    EXPECT_EQ(2u, decoded.GetCount());
}

}  // namespace
}  // namespace refhost
