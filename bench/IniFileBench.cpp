// CIniFile on a generated configuration file of about 10 MB: whole-file
// loading, and typed lookups that scan sections and items by hash.
#include "IniFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr int kSections = 2000;
constexpr int kItemsPerSection = 200;

// Writes the file once per process and removes it at exit.
class GeneratedFile {
public:
    GeneratedFile() {
        path_ = "/tmp/inifile_bench_" + std::to_string(getpid()) + ".ini";
        std::FILE* file = std::fopen(path_.c_str(), "wb");
        if (!file) std::abort();
        for (int s = 0; s < kSections; ++s) {
            std::fprintf(file, "[Section_%d]\r\n; generated section %d\r\n", s, s);
            for (int i = 0; i < kItemsPerSection; ++i) {
                std::fprintf(file, "Key_%d = %d,%d,%d  \r\n", i, s, i, s * i);
            }
            std::fputs("\r\n", file);
        }
        size_ = std::ftell(file);
        std::fclose(file);
    }
    ~GeneratedFile() { std::remove(path_.c_str()); }

    const std::string& Path() const { return path_; }
    long Size() const { return size_; }

private:
    std::string path_;
    long size_ = 0;
};

const GeneratedFile& File() {
    static const GeneratedFile file;
    return file;
}

const CIniFile& LoadedFile() {
    static const CIniFile ini = [] {
        CIniFile loaded(File().Path().c_str());
        if (!loaded.LoadFromFile()) std::abort();
        return loaded;
    }();
    return ini;
}

void BM_LoadFromFile(benchmark::State& state) {
    CIniFile ini(File().Path().c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(ini.LoadFromFile());
    }
    state.SetBytesProcessed(state.iterations() * File().Size());
    state.counters["items"] = static_cast<double>(ini.GetTotalItemCount());
}
BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMillisecond);

// Lookups spread over the whole file, in a different letter case than written.
void BM_ReadInteger(benchmark::State& state) {
    const CIniFile& ini = LoadedFile();
    std::string sections[64];
    std::string keys[64];
    for (int i = 0; i < 64; ++i) {
        sections[i] = "SECTION_" + std::to_string((i * 7919) % kSections);
        keys[i] = "key_" + std::to_string((i * 104729) % kItemsPerSection);
    }
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ini.ReadInteger(sections[n].c_str(), keys[n].c_str(), -1));
        n = (n + 1) & 63;
    }
}
BENCHMARK(BM_ReadInteger)->Unit(benchmark::kMicrosecond);

// A lookup in the last section scans every section header.
void BM_ReadVector3LastSection(benchmark::State& state) {
    const CIniFile& ini = LoadedFile();
    const std::string section = "Section_" + std::to_string(kSections - 1);
    const std::string key = "Key_" + std::to_string(kItemsPerSection - 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ini.ReadVector3(section.c_str(), key.c_str(), Vector3{}));
    }
}
BENCHMARK(BM_ReadVector3LastSection)->Unit(benchmark::kMicrosecond);

void BM_MissingSection(benchmark::State& state) {
    const CIniFile& ini = LoadedFile();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ini.ReadString("NoSuchSection", "Key_0"));
    }
}
BENCHMARK(BM_MissingSection)->Unit(benchmark::kMicrosecond);

}  // namespace
