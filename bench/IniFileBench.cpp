// CIniFile on generated configuration files: whole-file loading beside inih
// parsing the same file, load time against file size and against the number
// of sections, and lookups beside std::unordered_map.
#include "IniFile.h"

#include <benchmark/benchmark.h>
#include <ini.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unistd.h>

namespace {

constexpr int kItemsPerSection = 200;
// The 10 MB file: 2,000 sections of 200 items.
constexpr int kSections = 2000;
// Sections of this many items make the files for the section curve.
constexpr int kItemsPerSmallSection = 10;

// A generated file, written on first use and removed at exit.
class GeneratedFile {
public:
    GeneratedFile(const std::string& tag, int sections, int itemsPerSection) {
        path_ = "/tmp/inifile_bench_" + std::to_string(getpid()) + "_" + tag + ".ini";
        std::FILE* file = std::fopen(path_.c_str(), "wb");
        if (!file) std::abort();
        for (int s = 0; s < sections; ++s) {
            std::fprintf(file, "[Section_%d]\r\n; generated section %d\r\n", s, s);
            for (int i = 0; i < itemsPerSection; ++i) {
                std::fprintf(file, "Key_%d = %d,%d,%d  \r\n", i, s, i, s * i);
            }
            std::fputs("\r\n", file);
        }
        size_ = std::ftell(file);
        std::fclose(file);
    }
    ~GeneratedFile() { std::remove(path_.c_str()); }
    GeneratedFile(const GeneratedFile&) = delete;
    GeneratedFile& operator=(const GeneratedFile&) = delete;

    const std::string& Path() const { return path_; }
    long Size() const { return size_; }

private:
    std::string path_;
    long size_ = 0;
};

const GeneratedFile& TenMegabyteFile() {
    static const GeneratedFile file("10mb", kSections, kItemsPerSection);
    return file;
}

// About `megabytes` MB in sections of 200 items (5 KB each).
const GeneratedFile& FileOfSize(int megabytes) {
    static std::map<int, std::unique_ptr<GeneratedFile>> files;
    std::unique_ptr<GeneratedFile>& file = files[megabytes];
    if (!file) {
        const int sections = megabytes * kSections / 10;
        file = std::make_unique<GeneratedFile>(std::to_string(megabytes) + "mb", sections, kItemsPerSection);
    }
    return *file;
}

const GeneratedFile& FileOfSections(int sections) {
    static std::map<int, std::unique_ptr<GeneratedFile>> files;
    std::unique_ptr<GeneratedFile>& file = files[sections];
    if (!file) {
        file = std::make_unique<GeneratedFile>(std::to_string(sections) + "sections", sections, kItemsPerSmallSection);
    }
    return *file;
}

void LoadFile(benchmark::State& state, const GeneratedFile& file) {
    CIniFile ini(file.Path().c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(ini.LoadFromFile());
    }
    if (!ini.IsLoaded()) state.SkipWithError("load failed");
    state.SetBytesProcessed(state.iterations() * file.Size());
    state.counters["entries"] = static_cast<double>(ini.GetTotalItemCount());
}

// What the inih baseline's handler keeps: enough to make it look at every entry.
struct InihTally {
    long items = 0;
    long valueBytes = 0;
};

int CountEntry(void* user, const char* /*section*/, const char* /*name*/, const char* value) {
    InihTally* tally = static_cast<InihTally*>(user);
    ++tally->items;
    tally->valueBytes += static_cast<long>(std::strlen(value));
    return 1;
}

void ParseWithInih(benchmark::State& state, const GeneratedFile& file) {
    InihTally tally;
    for (auto _ : state) {
        tally = InihTally{};
        benchmark::DoNotOptimize(ini_parse(file.Path().c_str(), &CountEntry, &tally));
    }
    state.SetBytesProcessed(state.iterations() * file.Size());
    state.counters["entries"] = static_cast<double>(tally.items);
}

void BM_LoadFromFile(benchmark::State& state) { LoadFile(state, TenMegabyteFile()); }
BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMillisecond);

void BM_InihParse(benchmark::State& state) { ParseWithInih(state, TenMegabyteFile()); }
BENCHMARK(BM_InihParse)->Unit(benchmark::kMillisecond);

// Load time against file size, in MB.
void BM_LoadFromFileSize(benchmark::State& state) {
    LoadFile(state, FileOfSize(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_LoadFromFileSize)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// The 100 MB point takes seconds per run; run it by name.
void BM_LoadFromFileSize100MB(benchmark::State& state) { LoadFile(state, FileOfSize(100)); }
BENCHMARK(BM_LoadFromFileSize100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// Load time against the number of sections (10 items each); items are sections.
void BM_LoadSections(benchmark::State& state) {
    const int sections = static_cast<int>(state.range(0));
    LoadFile(state, FileOfSections(sections));
    state.SetItemsProcessed(state.iterations() * sections);
}
BENCHMARK(BM_LoadSections)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_InihParseSections(benchmark::State& state) {
    const int sections = static_cast<int>(state.range(0));
    ParseWithInih(state, FileOfSections(sections));
    state.SetItemsProcessed(state.iterations() * sections);
}
BENCHMARK(BM_InihParseSections)->Arg(100)->Arg(30000)->Unit(benchmark::kMillisecond);

const CIniFile& LoadedFile() {
    static const CIniFile ini = [] {
        CIniFile loaded(TenMegabyteFile().Path().c_str());
        if (!loaded.LoadFromFile()) std::abort();
        return loaded;
    }();
    return ini;
}

// 64 (section, key) pairs spread over the whole 10 MB file.
struct LookupNames {
    std::string sections[64];
    std::string keys[64];
};

// Names as written in the file, or in another letter case.
LookupNames SpreadNames(bool otherCase) {
    LookupNames names;
    for (int i = 0; i < 64; ++i) {
        names.sections[i] = (otherCase ? "SECTION_" : "Section_") + std::to_string((i * 7919) % kSections);
        names.keys[i] = (otherCase ? "key_" : "Key_") + std::to_string((i * 104729) % kItemsPerSection);
    }
    return names;
}

// A lookup of a section and a key, given in another letter case than written.
void BM_ReadString(benchmark::State& state) {
    const CIniFile& ini = LoadedFile();
    const LookupNames names = SpreadNames(true);
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ini.ReadString(names.sections[n].c_str(), names.keys[n].c_str()));
        n = (n + 1) & 63;
    }
}
BENCHMARK(BM_ReadString);

// The same content in nested standard maps, looked up by the exact names.
void BM_UnorderedMapFind(benchmark::State& state) {
    using Items = std::unordered_map<std::string, std::string>;
    static const std::unordered_map<std::string, Items> map = [] {
        std::unordered_map<std::string, Items> content;
        const CIniFile& ini = LoadedFile();
        for (std::size_t s = 0; s < ini.GetSectionCount(); ++s) {
            Items& items = content[ini.GetSectionName(s)];
            for (std::size_t i = 0; i < ini.GetItemCount(s); ++i) {
                const char* key = nullptr;
                const char* value = nullptr;
                ini.GetItem(s, i, key, value);
                items.emplace(key, value);
            }
        }
        return content;
    }();
    const LookupNames names = SpreadNames(false);
    int n = 0;
    for (auto _ : state) {
        const char* value = nullptr;
        const auto section = map.find(names.sections[n]);
        if (section != map.end()) {
            const auto item = section->second.find(names.keys[n]);
            if (item != section->second.end()) value = item->second.c_str();
        }
        benchmark::DoNotOptimize(value);
        n = (n + 1) & 63;
    }
}
BENCHMARK(BM_UnorderedMapFind);

void BM_ReadInteger(benchmark::State& state) {
    const CIniFile& ini = LoadedFile();
    const LookupNames names = SpreadNames(true);
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ini.ReadInteger(names.sections[n].c_str(), names.keys[n].c_str(), -1));
        n = (n + 1) & 63;
    }
}
BENCHMARK(BM_ReadInteger);

// The last item of the last section.
void BM_ReadVector3LastSection(benchmark::State& state) {
    const CIniFile& ini = LoadedFile();
    const std::string section = "Section_" + std::to_string(kSections - 1);
    const std::string key = "Key_" + std::to_string(kItemsPerSection - 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ini.ReadVector3(section.c_str(), key.c_str(), Vector3{}));
    }
}
BENCHMARK(BM_ReadVector3LastSection);

void BM_MissingSection(benchmark::State& state) {
    const CIniFile& ini = LoadedFile();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ini.ReadString("NoSuchSection", "Key_0"));
    }
}
BENCHMARK(BM_MissingSection);

}  // namespace
