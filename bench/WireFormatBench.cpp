// The byte form of a message that crosses servers, against what a message
// costs that stays in one process: a CVarList copy into the world's queue.
// That copy reads a module's list, which the host sees only through the
// interface: the baseline copies through the interface too, not by the
// shortcut a CVarList takes for a list of its own code.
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

// Built once, on the first call, by the static's initialiser lambda, and shared by every benchmark
// here. The snapshot grows one LifeSkill element at a time until it holds at least 1,500 units, so
// it ends a little past that before the closing tag is added.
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
        // The list holds six entries in this order: the number, the name, the snapshot and the
        // three item descriptions.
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

// A list seen only through the interface, as the host sees a module's.
class ModuleList final : public IVarList {
public:
    // Keeps only a reference, so the wrapped list must outlive this view; LookAnswer's static list
    // does.
    explicit ModuleList(const CVarList& list) : list_(list) {}

    // Every mutator refuses and Clear does nothing: the view is read-only, and the benchmarks only
    // read through it.
    bool AddInt(std::int32_t) override { return false; }
    bool AddInt64(std::int64_t) override { return false; }
    bool AddFloat(float) override { return false; }
    bool AddString(const char*) override { return false; }
    bool AddWideStr(const char16_t*) override { return false; }
    bool AddObject(const ObjectId&) override { return false; }
    bool AddUserData(const void*, std::size_t) override { return false; }
    bool AddIntWithMark(int, std::int32_t) override { return false; }
    bool AddFloatWithMark(int, float) override { return false; }
    bool AddStringWithMark(int, const char*) override { return false; }
    bool AddWideStrWithMark(int, const char16_t*) override { return false; }
    bool AddObjectWithMark(int, const ObjectId&) override { return false; }
    bool AppendList(const IVarList&) override { return false; }
    bool AppendRange(const IVarList&, std::size_t, std::size_t) override { return false; }
    void Clear() override {}
    // Each getter forwards to the wrapped CVarList by a virtual call, so a copy made from this
    // view pays one interface call per entry and per field.
    bool IsEmpty() const override { return list_.IsEmpty(); }
    std::size_t GetCount() const override { return list_.GetCount(); }
    std::uint32_t GetTag(std::size_t i) const override { return list_.GetTag(i); }
    int GetType(std::size_t i) const override { return list_.GetType(i); }
    int GetMark(std::size_t i) const override { return list_.GetMark(i); }
    std::int32_t GetInt(std::size_t i) const override { return list_.GetInt(i); }
    std::int64_t GetInt64(std::size_t i) const override { return list_.GetInt64(i); }
    float GetFloat(std::size_t i) const override { return list_.GetFloat(i); }
    const char* GetString(std::size_t i) const override { return list_.GetString(i); }
    const char16_t* GetWideStr(std::size_t i) const override { return list_.GetWideStr(i); }
    ObjectId GetObject(std::size_t i) const override { return list_.GetObject(i); }
    const void* GetUserData(std::size_t i, std::size_t& n) const override { return list_.GetUserData(i, n); }
    bool SetInt(std::size_t, std::int32_t) override { return false; }
    bool SetFloat(std::size_t, float) override { return false; }
    bool SetString(std::size_t, const char*) override { return false; }
    bool SetWideStr(std::size_t, const char16_t*) override { return false; }
    bool SetObject(std::size_t, const ObjectId&) override { return false; }

private:
    const CVarList& list_;
};

void BM_ListCopy_LookAnswer(benchmark::State& state) {
    // Both the answer and the view are made before the AllocScope starts, so "allocs" counts only
    // the copies made in the loop.
    const ModuleList moduleList(LookAnswer().list);
    bench::AllocScope allocs;
    for (auto _ : state) {
        // Built from the view, this copy can only use the CVarList constructor that takes an
        // IVarList.
        CVarList copy(moduleList);
        benchmark::DoNotOptimize(copy.GetCount());
    }
    allocs.Report(state);
}
BENCHMARK(BM_ListCopy_LookAnswer);

void BM_WireEncode_LookAnswer(benchmark::State& state) {
    const Envelope& envelope = LookAnswer();
    bench::AllocScope allocs;
    for (auto _ : state) {
        // Each iteration encodes into a new string; passing its data to DoNotOptimize keeps the
        // encode from being dropped.
        std::string bytes = EncodeEnvelope(envelope);
        benchmark::DoNotOptimize(bytes.data());
    }
    allocs.Report(state);
}
BENCHMARK(BM_WireEncode_LookAnswer);

void BM_WireDecode_LookAnswer(benchmark::State& state) {
    // Encoded once, before the scope, so the counter covers only decoding.
    const std::string bytes = EncodeEnvelope(LookAnswer());
    bench::AllocScope allocs;
    for (auto _ : state) {
        // A fresh Envelope each time, so every decode starts from an empty list.
        Envelope out;
        if (!DecodeEnvelope(bytes, out)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.list.GetCount());
    }
    allocs.Report(state);
    // Bytes processed are the iterations times the encoded size, so the report shows decode
    // throughput.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_WireDecode_LookAnswer);

}  // namespace
