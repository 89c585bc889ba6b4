// The byte form of a message that crosses servers, against what a message
// costs that stays in one process: a CVarList copy into the world's queue.
// The message is a typical equipment-look answer: number, name, a snapshot
// text of about 1,500 UTF-16 units and three item descriptions.
#include "host/wire/WireFormat.h"

#include <benchmark/benchmark.h>

#include <string>

#include "AllocCounter.h"

namespace {

using refhost::DecodeEnvelope;
using refhost::EncodeEnvelope;
using refhost::Envelope;
using refhost::EnvelopeKind;

const Envelope& LookAnswer() {
    static const Envelope envelope = [] {
        Envelope e;
        e.kind = EnvelopeKind::PlayerMessage;
        e.messageId = "s2-000000001234";
        e.route = 2;
        e.fromServer = 2;
        e.fromName = u"Bob";
        e.toName = u"Alice";
        e.toServer = 1;
        std::u16string snapshot = u"<Player Name=\"Bob\" Level=\"30\">";
        while (snapshot.size() < 1500) snapshot += u"<LifeSkill Kind=\"3\" Level=\"12\"/>";
        snapshot += u"</Player>";
        e.list.AddInt(136);
        e.list.AddWideStr(u"Bob");
        e.list.AddWideStr(snapshot.c_str());
        for (const char16_t* item : {u"Name=Sword; WorldUID=S-1; Level=30; Quality=4",
                                     u"Name=Shield; WorldUID=S-2; Level=28; Quality=3",
                                     u"Name=Helmet; WorldUID=S-3; Level=29; Quality=5"}) {
            e.list.AddWideStr(item);
        }
        return e;
    }();
    return envelope;
}

void BM_ListCopy_LookAnswer(benchmark::State& state) {
    const Envelope& envelope = LookAnswer();
    bench::AllocScope allocs;
    for (auto _ : state) {
        CVarList copy(envelope.list);
        benchmark::DoNotOptimize(copy.GetCount());
    }
    allocs.Report(state);
}
BENCHMARK(BM_ListCopy_LookAnswer);

void BM_WireEncode_LookAnswer(benchmark::State& state) {
    const Envelope& envelope = LookAnswer();
    bench::AllocScope allocs;
    for (auto _ : state) {
        std::string bytes = EncodeEnvelope(envelope);
        benchmark::DoNotOptimize(bytes.data());
    }
    allocs.Report(state);
}
BENCHMARK(BM_WireEncode_LookAnswer);

void BM_WireDecode_LookAnswer(benchmark::State& state) {
    const std::string bytes = EncodeEnvelope(LookAnswer());
    bench::AllocScope allocs;
    for (auto _ : state) {
        Envelope out;
        if (!DecodeEnvelope(bytes, out)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.list.GetCount());
    }
    allocs.Report(state);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_WireDecode_LookAnswer);

}  // namespace
