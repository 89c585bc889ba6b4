// The number readers beside the C library's strtol and strtod on the same
// texts, and beside bare std::from_chars, the floor of what a reader with
// our rules (blanks, sign, saturation) can reach. The wide readers are measured on the UTF-16 form of the texts, still
// against strtol and strtod on the narrow form.
#include "TextParse.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Typical configuration values with a few awkward ones among them.
const char* const kIntegerTexts[] = {
    "0",      "7",       "42",         "-1",         "100",       "255",        " 1024",    "65535",
    "-32768", "123456",  "2147483647", "-2147483648", "99999999999", "12abc",     "+15",      "\t-250",
    "3",      "19",      "200",        "4096",       "-7",        "1000000",    "86400",    "31",
};

const char* const kFloatTexts[] = {
    "0",     "1.5",     "-2.25",      "0.1",       "3.14159", "100",     "1e3",      "2.5e-3",
    " 9.8",  "-0.001",  "123456.789", "1.0",       "0.5",     "-12.75",  "6.02e23",  "1.17549435e-38",
    "42",    "0.333",   "-1e-5",      "255.0",     "7.25x",   "+0.75",   "1024.5",   "3.40282347e+38",
};

template <std::size_t N>
std::vector<std::u16string> Widened(const char* const (&texts)[N]) {
    std::vector<std::u16string> wide;
    for (const char* text : texts) wide.emplace_back(text, text + std::char_traits<char>::length(text));
    return wide;
}

template <typename Parse, std::size_t N>
void ParseEach(benchmark::State& state, const char* const (&texts)[N], Parse parse) {
    for (auto _ : state) {
        for (const char* text : texts) benchmark::DoNotOptimize(parse(text));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(N));
}

template <typename Parse>
void ParseEachWide(benchmark::State& state, const std::vector<std::u16string>& texts, Parse parse) {
    for (auto _ : state) {
        for (const std::u16string& text : texts) benchmark::DoNotOptimize(parse(text.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

void BM_StringToInt(benchmark::State& state) {
    ParseEach(state, kIntegerTexts, [](const char* text) { return StringToInt(text); });
}
BENCHMARK(BM_StringToInt);

void BM_Strtol(benchmark::State& state) {
    ParseEach(state, kIntegerTexts, [](const char* text) { return std::strtol(text, nullptr, 10); });
}
BENCHMARK(BM_Strtol);

void BM_StringToFloat(benchmark::State& state) {
    ParseEach(state, kFloatTexts, [](const char* text) { return StringToFloat(text); });
}
BENCHMARK(BM_StringToFloat);

void BM_Strtod(benchmark::State& state) {
    ParseEach(state, kFloatTexts, [](const char* text) { return std::strtod(text, nullptr); });
}
BENCHMARK(BM_Strtod);

// from_chars takes no leading blanks or '+': it reads what it can and stops,
// as our rules never would, so this is a floor and not the same work.
template <typename T>
T FromChars(const char* text) {
    T value = 0;
    std::from_chars(text, text + std::strlen(text), value);
    return value;
}

void BM_FromCharsInt(benchmark::State& state) {
    ParseEach(state, kIntegerTexts, [](const char* text) { return FromChars<long>(text); });
}
BENCHMARK(BM_FromCharsInt);

void BM_FromCharsFloat(benchmark::State& state) {
    ParseEach(state, kFloatTexts, [](const char* text) { return FromChars<double>(text); });
}
BENCHMARK(BM_FromCharsFloat);

void BM_WideToInt(benchmark::State& state) {
    static const std::vector<std::u16string> texts = Widened(kIntegerTexts);
    ParseEachWide(state, texts, [](const char16_t* text) { return WideToInt(text); });
}
BENCHMARK(BM_WideToInt);

void BM_WideToFloat(benchmark::State& state) {
    static const std::vector<std::u16string> texts = Widened(kFloatTexts);
    ParseEachWide(state, texts, [](const char16_t* text) { return WideToFloat(text); });
}
BENCHMARK(BM_WideToFloat);

}  // namespace
