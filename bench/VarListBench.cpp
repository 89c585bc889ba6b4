// CVarList beside the containers a message could otherwise be built in: a
// std::vector, boost::container::small_vector and absl::InlinedVector of one
// std::variant, and a raw struct of the same fields. Every side builds the
// message and then reads every entry; inputs are hidden from the optimiser
// behind a volatile pointer, so that no length is worked out at compile time.
// (Not with DoNotOptimize on a local: GCC 12 miscompiles that local when it is
// then passed on by reference, as absl::InlinedVector's emplace_back does.)
#include "AllocCounter.h"
#include "CVarList.h"

#include <absl/container/inlined_vector.h>
#include <benchmark/benchmark.h>
#include <boost/container/small_vector.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

using Value = std::variant<std::int32_t, std::int64_t, float, std::string, std::u16string, ObjectId,
                           std::vector<unsigned char>>;
using VariantVector = std::vector<Value>;
using VariantSmallVector = boost::container::small_vector<Value, 8>;
using VariantInlinedVector = absl::InlinedVector<Value, 8>;

// A typical message: an object id, an 8-unit wide name and a 16-byte text.
struct TypicalInputs {
    ObjectId id{1234, 5678};
    const char16_t* name = u"Lookerly";
    const char* text = "EquipBox:Weapon1";
};

const TypicalInputs kTypicalInputs;
const TypicalInputs* volatile g_typicalInputs = &kTypicalInputs;

void BM_VarList_TypicalMessage(benchmark::State& state) {
    const bench::AllocScope allocs;
    for (auto _ : state) {
        const TypicalInputs& in = *g_typicalInputs;
        CVarList list;
        list.AddObject(in.id);
        list.AddWideStr(in.name);
        list.AddString(in.text);
        benchmark::DoNotOptimize(list.GetObject(0).AsUint64());
        benchmark::DoNotOptimize(list.GetWideStr(1));
        benchmark::DoNotOptimize(list.GetString(2));
    }
    allocs.Report(state);
}
BENCHMARK(BM_VarList_TypicalMessage);

template <class Container>
void RunContainerTypicalMessage(benchmark::State& state) {
    const bench::AllocScope allocs;
    for (auto _ : state) {
        const TypicalInputs& in = *g_typicalInputs;
        Container list;
        list.emplace_back(std::in_place_type<ObjectId>, in.id);
        list.emplace_back(std::in_place_type<std::u16string>, in.name);
        list.emplace_back(std::in_place_type<std::string>, in.text);
        // Read as a handler does: by position, checking the kind.
        const ObjectId* id = std::get_if<ObjectId>(&list[0]);
        benchmark::DoNotOptimize(id != nullptr ? id->AsUint64() : 0);
        const std::u16string* name = std::get_if<std::u16string>(&list[1]);
        benchmark::DoNotOptimize(name != nullptr ? name->c_str() : u"");
        const std::string* text = std::get_if<std::string>(&list[2]);
        benchmark::DoNotOptimize(text != nullptr ? text->c_str() : "");
    }
    allocs.Report(state);
}

void BM_VariantVector_TypicalMessage(benchmark::State& state) {
    RunContainerTypicalMessage<VariantVector>(state);
}
BENCHMARK(BM_VariantVector_TypicalMessage);

void BM_SmallVector_TypicalMessage(benchmark::State& state) {
    RunContainerTypicalMessage<VariantSmallVector>(state);
}
BENCHMARK(BM_SmallVector_TypicalMessage);

void BM_InlinedVector_TypicalMessage(benchmark::State& state) {
    RunContainerTypicalMessage<VariantInlinedVector>(state);
}
BENCHMARK(BM_InlinedVector_TypicalMessage);

// The same fields in fixed arrays: the floor any list can approach.
struct RawMessage {
    ObjectId id;
    char16_t name[32];
    char text[64];
};

template <class Unit, std::size_t N>
void CopyBounded(Unit (&to)[N], const Unit* from) {
    std::size_t length = std::char_traits<Unit>::length(from);
    if (length >= N) length = N - 1;
    std::memcpy(to, from, length * sizeof(Unit));
    to[length] = Unit();
}

void BM_RawStruct_TypicalMessage(benchmark::State& state) {
    const bench::AllocScope allocs;
    for (auto _ : state) {
        const TypicalInputs& in = *g_typicalInputs;
        RawMessage message;
        message.id = in.id;
        CopyBounded(message.name, in.name);
        CopyBounded(message.text, in.text);
        benchmark::DoNotOptimize(message.id.AsUint64());
        benchmark::DoNotOptimize(message.name);
        benchmark::DoNotOptimize(message.text);
    }
    allocs.Report(state);
}
BENCHMARK(BM_RawStruct_TypicalMessage);

// An equipment answer: 12 item descriptions of 52 to 68 bytes (60 on average),
// made at run time.
constexpr int kEquipItems = 12;

const std::vector<std::string>& EquipDescriptions() {
    static const std::vector<std::string> descriptions = [] {
        std::vector<std::string> out;
        for (int i = 0; i < kEquipItems; ++i) {
            std::string text = "<Item Id=\"" + std::to_string(100000 + i) + "\" Level=\"" +
                               std::to_string(i * 7) + "\" Name=\"";
            text.resize(52 + static_cast<std::size_t>(i * 5 % 17) - 2, 'x');
            out.push_back(text + "\"/");
        }
        return out;
    }();
    return descriptions;
}

void FillEquipAnswer(CVarList& list) {
    for (const std::string& description : EquipDescriptions()) {
        list.AddString(description.c_str());
    }
}

void BM_VarList_EquipAnswer(benchmark::State& state) {
    EquipDescriptions();
    const bench::AllocScope allocs;
    for (auto _ : state) {
        CVarList list;
        FillEquipAnswer(list);
        for (std::size_t i = 0; i < list.GetCount(); ++i) {
            benchmark::DoNotOptimize(list.GetString(i));
        }
    }
    allocs.Report(state);
}
BENCHMARK(BM_VarList_EquipAnswer);

template <class Container>
void FillEquipAnswer(Container& list) {
    for (const std::string& description : EquipDescriptions()) {
        list.emplace_back(std::in_place_type<std::string>, description.c_str());
    }
}

template <class Container>
void RunContainerEquipAnswer(benchmark::State& state) {
    EquipDescriptions();
    const bench::AllocScope allocs;
    for (auto _ : state) {
        Container list;
        FillEquipAnswer(list);
        for (const Value& value : list) {
            const std::string* text = std::get_if<std::string>(&value);
            benchmark::DoNotOptimize(text != nullptr ? text->c_str() : "");
        }
    }
    allocs.Report(state);
}

void BM_VariantVector_EquipAnswer(benchmark::State& state) {
    RunContainerEquipAnswer<VariantVector>(state);
}
BENCHMARK(BM_VariantVector_EquipAnswer);

void BM_SmallVector_EquipAnswer(benchmark::State& state) {
    RunContainerEquipAnswer<VariantSmallVector>(state);
}
BENCHMARK(BM_SmallVector_EquipAnswer);

void BM_InlinedVector_EquipAnswer(benchmark::State& state) {
    RunContainerEquipAnswer<VariantInlinedVector>(state);
}
BENCHMARK(BM_InlinedVector_EquipAnswer);

// Hands a built answer on twice per iteration, as the host does between
// queues: once into a new list, once back by assignment.
template <class List>
void RunMoveEquipAnswer(benchmark::State& state, List& list) {
    const bench::AllocScope allocs;
    for (auto _ : state) {
        List moved(std::move(list));
        benchmark::DoNotOptimize(&moved);
        list = std::move(moved);
        benchmark::ClobberMemory();
    }
    allocs.Report(state);
}

void BM_VarList_EquipAnswerMove(benchmark::State& state) {
    CVarList list;
    FillEquipAnswer(list);
    RunMoveEquipAnswer(state, list);
    if (list.GetCount() != kEquipItems) state.SkipWithError("the answer was lost in a move");
}
BENCHMARK(BM_VarList_EquipAnswerMove);

void BM_VariantVector_EquipAnswerMove(benchmark::State& state) {
    VariantVector list;
    FillEquipAnswer(list);
    RunMoveEquipAnswer(state, list);
    if (list.size() != kEquipItems) state.SkipWithError("the answer was lost in a move");
}
BENCHMARK(BM_VariantVector_EquipAnswerMove);

}  // namespace
