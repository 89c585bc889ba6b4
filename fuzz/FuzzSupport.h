// Small helpers shared by the fuzz targets: a private scratch directory,
// writing the input to a file there, and a check that stops the run with a
// message (libFuzzer records the input as a crash).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#define FUZZ_CHECK(condition, what)                                                     \
    do {                                                                                \
        if (!(condition)) {                                                             \
            std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", __FILE__, __LINE__, \
                         #condition, what);                                             \
            std::abort();                                                               \
        }                                                                               \
    } while (0)

namespace fuzz {

// A directory of this process's own under $TMPDIR (or /tmp), with a trailing
// "/", made on first use. The files named through ScratchPath and the
// directory are removed when the process exits.
struct Scratch {
    std::string dir;
    std::vector<std::string> files;
};

inline Scratch& ScratchState() {
    static Scratch scratch;
    if (scratch.dir.empty()) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/lookfuzz-XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        scratch.dir = pattern + "/";
        std::atexit([] {
            for (const std::string& file : ScratchState().files) unlink(file.c_str());
            rmdir(ScratchState().dir.c_str());
        });
    }
    return scratch;
}

inline const std::string& ScratchDir() { return ScratchState().dir; }

// The path of a file in the scratch directory.
inline std::string ScratchPath(const std::string& fileName) {
    Scratch& scratch = ScratchState();
    const std::string path = scratch.dir + fileName;
    if (std::find(scratch.files.begin(), scratch.files.end(), path) == scratch.files.end()) {
        scratch.files.push_back(path);
    }
    return path;
}

inline void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr, path.c_str());
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    FUZZ_CHECK(std::fclose(file) == 0 && written, path.c_str());
}

}  // namespace fuzz
