// ToWideText / ToNarrowText against the libraries underneath: a raw ICU
// converter opened once before the loop (the baseline of every ratio), and
// glibc's iconv for reference. Every side takes the same NUL-terminated text
// and returns a new std::u16string or std::string, so the baselines pay for
// the same result allocation.
//
// Texts: 8 characters (the size of a player name or a short message) and
// about 64 KB (a long description or a whole file), in GBK and UTF-8.
#include "TextConversion.h"

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ucnv.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AllocCounter.h"

namespace {

// One encoding as each side names it: the code page for ToWideText and ToNarrowText, and the
// converter names that ICU and iconv open.
struct Encoding {
    const char* name;      // as the benchmark names show it
    unsigned codePage;
    const char* icuName;
    const char* iconvName;
};

const Encoding kGbk{"gbk", 936, "windows-936-2000", "GBK"};
const Encoding kUtf8{"utf8", 65001, "UTF-8", "UTF-8"};

// Chinese with some ASCII, as game texts mix them.
const char16_t kSample[] = u"\u73A9\u5BB6 Alice \u67E5\u770B\u4E86\u88C5\u5907 [10] \u3002";

struct Texts {
    std::u16string wide;
    std::string narrow;
};

// Aborts on failure, so no benchmark ever runs with a converter that did not open.
UConverter* OpenIcu(const Encoding& encoding) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(encoding.icuName, &err);
    if (U_FAILURE(err)) std::abort();
    return cnv;
}

// 8 characters, or the sample repeated up to about 64 KB of narrow text.
Texts MakeTexts(const Encoding& encoding, bool isLong) {
    Texts texts;
    if (!isLong) {
        texts.wide = u"\u73A9\u5BB6\u67E5\u770B\u4E86\u88C5\u5907\u3002";
    } else {
        const std::string oneNarrow = ToNarrowText(kSample, encoding.codePage);
        // The repeat count is 65536 divided by one sample's narrow size, rounded down, so the long
        // narrow text comes to at most 64 KB.
        const std::size_t repeats = (64 * 1024) / oneNarrow.size();
        for (std::size_t i = 0; i < repeats; ++i) texts.wide += kSample;
    }
    texts.narrow = ToNarrowText(texts.wide, encoding.codePage);
    // Both directions must round-trip before any timing; an empty or lossy conversion aborts the
    // run instead of measuring a wrong result.
    if (texts.narrow.empty() || ToWideText(texts.narrow, encoding.codePage) != texts.wide) std::abort();
    return texts;
}

// What a caller of a pre-opened ICU converter writes: a buffer big enough for
// any result, one conversion, the result string made from it.
std::u16string IcuToWide(UConverter* cnv, const char* text, std::vector<char16_t>& buffer) {
    const std::size_t length = std::strlen(text);
    // The buffer only grows, so after the first iteration the loop reuses it; it holds the input
    // length plus one units.
    if (buffer.size() < length + 1) buffer.resize(length + 1);
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(cnv, buffer.data(), static_cast<int32_t>(buffer.size()), text,
                                    static_cast<int32_t>(length), &err);
    // n is the number of units written, terminator excluded; any ICU failure gives the empty
    // string.
    return U_SUCCESS(err) ? std::u16string(buffer.data(), static_cast<std::size_t>(n)) : std::u16string();
}

std::string IcuToNarrow(UConverter* cnv, const char16_t* text, std::vector<char>& buffer) {
    const std::size_t length = std::char_traits<char16_t>::length(text);
    // UCNV_GET_MAX_BYTES_FOR_STRING bounds the output from the unit count and the converter's
    // widest character, so the buffer is sized for the worst case.
    const std::size_t bound = UCNV_GET_MAX_BYTES_FOR_STRING(length, ucnv_getMaxCharSize(cnv));
    if (buffer.size() < bound) buffer.resize(bound);
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(cnv, buffer.data(), static_cast<int32_t>(buffer.size()), text,
                                      static_cast<int32_t>(length), &err);
    return U_SUCCESS(err) ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

template <typename Out, typename In>
Out IconvConvert(iconv_t cd, const In* text, std::size_t bytes, std::size_t outBound, std::vector<char>& buffer) {
    if (buffer.size() < outBound) buffer.resize(outBound);
    // Null arguments reset the descriptor's shift state, so each call starts a fresh conversion
    // even if an earlier one stopped midway.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // iconv takes non-const pointers; in and out advance through the buffers while inLeft and
    // outLeft count down.
    char* in = const_cast<char*>(reinterpret_cast<const char*>(text));
    char* out = buffer.data();
    std::size_t inLeft = bytes;
    std::size_t outLeft = buffer.size();
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) return Out();
    // written is in bytes; dividing by the unit size gives the length, e.g. 16 bytes of UTF-16LE
    // make 8 char16_t.
    const std::size_t written = buffer.size() - outLeft;
    return Out(reinterpret_cast<const typename Out::value_type*>(buffer.data()), written / sizeof(typename Out::value_type));
}

void SetSizes(benchmark::State& state, const Texts& texts, bool toWide) {
    // Throughput counts the input side: narrow bytes when converting to wide, two bytes per unit
    // the other way, so each side of a ratio reports the same work.
    const std::size_t bytes = toWide ? texts.narrow.size() : texts.wide.size() * sizeof(char16_t);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void ToWide(benchmark::State& state, const Encoding& encoding, bool isLong) {
    const Texts texts = MakeTexts(encoding, isLong);
    // Created after MakeTexts, so building and checking the texts happens before the scope begins.
    const bench::AllocScope allocs;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ToWideText(texts.narrow.c_str(), encoding.codePage));
    }
    allocs.Report(state);
    SetSizes(state, texts, true);
}

void IcuToWideBaseline(benchmark::State& state, const Encoding& encoding, bool isLong) {
    const Texts texts = MakeTexts(encoding, isLong);
    // Opened before the loop and closed after it, so opening the converter is never timed; the
    // buffer is reused across iterations.
    UConverter* cnv = OpenIcu(encoding);
    std::vector<char16_t> buffer;
    const bench::AllocScope allocs;
    for (auto _ : state) {
        benchmark::DoNotOptimize(IcuToWide(cnv, texts.narrow.c_str(), buffer));
    }
    allocs.Report(state);
    ucnv_close(cnv);
    SetSizes(state, texts, true);
}

void IconvToWideReference(benchmark::State& state, const Encoding& encoding, bool isLong) {
    const Texts texts = MakeTexts(encoding, isLong);
    iconv_t cd = iconv_open("UTF-16LE", encoding.iconvName);
    if (cd == reinterpret_cast<iconv_t>(-1)) std::abort();
    std::vector<char> buffer;
    const bench::AllocScope allocs;
    for (auto _ : state) {
        // strlen runs inside the loop because every side must find the terminator; (length + 1) *
        // 2 output bytes allow one UTF-16 unit per input byte plus one.
        const std::size_t length = std::strlen(texts.narrow.c_str());
        benchmark::DoNotOptimize(
            IconvConvert<std::u16string>(cd, texts.narrow.c_str(), length, (length + 1) * 2, buffer));
    }
    allocs.Report(state);
    iconv_close(cd);
    SetSizes(state, texts, true);
}

void ToNarrow(benchmark::State& state, const Encoding& encoding, bool isLong) {
    const Texts texts = MakeTexts(encoding, isLong);
    const bench::AllocScope allocs;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ToNarrowText(texts.wide.c_str(), encoding.codePage));
    }
    allocs.Report(state);
    SetSizes(state, texts, false);
}

void IcuToNarrowBaseline(benchmark::State& state, const Encoding& encoding, bool isLong) {
    const Texts texts = MakeTexts(encoding, isLong);
    UConverter* cnv = OpenIcu(encoding);
    std::vector<char> buffer;
    const bench::AllocScope allocs;
    for (auto _ : state) {
        benchmark::DoNotOptimize(IcuToNarrow(cnv, texts.wide.c_str(), buffer));
    }
    allocs.Report(state);
    ucnv_close(cnv);
    SetSizes(state, texts, false);
}

void IconvToNarrowReference(benchmark::State& state, const Encoding& encoding, bool isLong) {
    const Texts texts = MakeTexts(encoding, isLong);
    iconv_t cd = iconv_open(encoding.iconvName, "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) std::abort();
    std::vector<char> buffer;
    const bench::AllocScope allocs;
    for (auto _ : state) {
        // The input is length * 2 bytes; length * 3 + 1 output bytes allow three bytes per unit
        // plus one.
        const std::size_t length = std::char_traits<char16_t>::length(texts.wide.c_str());
        benchmark::DoNotOptimize(
            IconvConvert<std::string>(cd, texts.wide.c_str(), length * 2, length * 3 + 1, buffer));
    }
    allocs.Report(state);
    iconv_close(cd);
    SetSizes(state, texts, false);
}

// Two threads converting at once: every conversion leases a shared
// converter, where the baseline gives each thread its own.
void ToNarrowThreads(benchmark::State& state) {
    // With Threads(2) each thread runs this body with its own state and builds its own texts.
    ToNarrow(state, kGbk, false);
}

// Each thread opens its own ICU converter inside IcuToNarrowBaseline, so the two threads never
// share one.
void IcuToNarrowThreadsBaseline(benchmark::State& state) {
    IcuToNarrowBaseline(state, kGbk, false);
}

void Register() {
    // Registers six benchmarks for each of the four encoding and length pairs, 24 in all, then the
    // two threaded ones.
    for (const Encoding* encoding : {&kGbk, &kUtf8}) {
        for (bool isLong : {false, true}) {
            // Example: gbk with the long text gives "/gbk/64k", so names read like
            // ToWideText/gbk/64k; long runs report microseconds, short ones nanoseconds.
            const std::string suffix = std::string("/") + encoding->name + (isLong ? "/64k" : "/8");
            const benchmark::TimeUnit unit = isLong ? benchmark::kMicrosecond : benchmark::kNanosecond;
            const Encoding& e = *encoding;
            benchmark::RegisterBenchmark(("ToWideText" + suffix).c_str(), ToWide, e, isLong)->Unit(unit);
            benchmark::RegisterBenchmark(("IcuToWide" + suffix).c_str(), IcuToWideBaseline, e, isLong)->Unit(unit);
            benchmark::RegisterBenchmark(("IconvToWide" + suffix).c_str(), IconvToWideReference, e, isLong)
                ->Unit(unit);
            benchmark::RegisterBenchmark(("ToNarrowText" + suffix).c_str(), ToNarrow, e, isLong)->Unit(unit);
            benchmark::RegisterBenchmark(("IcuToNarrow" + suffix).c_str(), IcuToNarrowBaseline, e, isLong)
                ->Unit(unit);
            benchmark::RegisterBenchmark(("IconvToNarrow" + suffix).c_str(), IconvToNarrowReference, e, isLong)
                ->Unit(unit);
        }
    }
    // These reuse the single-thread names; the library adds the thread count to the shown name,
    // which sets them apart.
    benchmark::RegisterBenchmark("ToNarrowText/gbk/8", ToNarrowThreads)->Threads(2);
    benchmark::RegisterBenchmark("IcuToNarrow/gbk/8", IcuToNarrowThreadsBaseline)->Threads(2);
}

// Calls Register during static initialisation of this file, so the benchmarks are registered
// before main runs them.
const int kRegistered = (Register(), 0);

}  // namespace
