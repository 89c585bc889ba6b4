// Wire bytes from another server or a store: the input is decoded both as an
// envelope and as a plain list.
//
// Checked beyond "no crash": a refusal gives a reason and leaves the output
// as it was; what decodes satisfies the envelope's rules, holds only the
// seven list kinds without marks, and encodes to bytes that decode to the
// same value and encode to the same bytes again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "host/wire/WireFormat.h"

namespace {

using refhost::DecodeEnvelope;
using refhost::DecodeList;
using refhost::EncodeEnvelope;
using refhost::EncodeList;
using refhost::Envelope;
using refhost::EnvelopeKind;
using refhost::WireResult;

void CheckEntries(const IVarList& list) {
    for (std::size_t i = 0; i < list.GetCount(); ++i) {
        const int kind = list.GetType(i);
        FUZZ_CHECK(kind >= VARKIND_INT && kind <= VARKIND_INT64, "a list kind");
        FUZZ_CHECK(list.GetMark(i) == 0, "no mark");
    }
}

bool SameEnvelope(const Envelope& a, const Envelope& b) {
    return a.kind == b.kind && a.messageId == b.messageId && a.route == b.route &&
           a.fromServer == b.fromServer && a.fromName == b.fromName && a.toName == b.toName &&
           a.toServer == b.toServer && a.infoKind == b.infoKind && a.textId == b.textId &&
           EncodeList(a.list) == EncodeList(b.list);
}

void CheckEnvelope(std::string_view input) {
    Envelope sentinel;
    sentinel.messageId = "sentinel";
    sentinel.list.AddInt(1);
    Envelope out = sentinel;
    const WireResult result = DecodeEnvelope(input, out);
    if (!result) {
        FUZZ_CHECK(!result.error.empty(), "a refusal gives a reason");
        FUZZ_CHECK(SameEnvelope(sentinel, out), "a refused envelope leaves the output");
        return;
    }
    FUZZ_CHECK(!out.messageId.empty() && !out.toName.empty(), "id and target");
    FUZZ_CHECK(out.fromServer >= 0 && out.toServer >= 0, "server numbers");
    if (out.kind == EnvelopeKind::PlayerMessage) {
        FUZZ_CHECK(out.route >= 1 && out.route <= 3, "route of a player message");
    } else {
        FUZZ_CHECK(out.route == 0, "no route");
    }
    FUZZ_CHECK((out.kind == EnvelopeKind::SystemInfo) == !out.textId.empty(), "text id");
    FUZZ_CHECK(out.toName.find(u'\0') == std::u16string::npos, "no zero in the name");
    CheckEntries(out.list);

    const std::string bytes = EncodeEnvelope(out);
    FUZZ_CHECK(!bytes.empty(), "a decoded envelope encodes");
    Envelope again;
    FUZZ_CHECK(DecodeEnvelope(bytes, again), "its encoding decodes");
    FUZZ_CHECK(SameEnvelope(out, again), "to the same envelope");
    FUZZ_CHECK(EncodeEnvelope(again) == bytes, "and encodes to the same bytes");
}

void CheckList(std::string_view input) {
    CVarList out;
    out.AddWideStr(u"sentinel");
    const std::string before = EncodeList(out);
    const WireResult result = DecodeList(input, out);
    if (!result) {
        FUZZ_CHECK(!result.error.empty(), "a refusal gives a reason");
        FUZZ_CHECK(EncodeList(out) == before, "a refused list leaves the output");
        return;
    }
    CheckEntries(out);
    const std::string bytes = EncodeList(out);
    CVarList again;
    FUZZ_CHECK(DecodeList(bytes, again), "its encoding decodes");
    FUZZ_CHECK(EncodeList(again) == bytes, "to the same list");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckEnvelope(input);
    CheckList(input);
    return 0;
}
