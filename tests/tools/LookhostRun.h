// Runs the lookhost program as a user would and captures what it prints.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string LookhostPath() { return LOOKHOST_PATH; }

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs lookhost with the arguments (shell words) and waits for it.
inline ProgramRun Lookhost(const std::string& arguments) {
    char dir[] = "/tmp/lookhost-test-XXXXXX";
    ProgramRun run;
    if (mkdtemp(dir) == nullptr) return run;
    const std::string out = std::string(dir) + "/out", err = std::string(dir) + "/err";
    const std::string command = "'" + LookhostPath() + "' " + arguments + " >" + out + " 2>" + err;
    const int status = std::system(command.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    unlink(out.c_str());
    unlink(err.c_str());
    rmdir(dir);
    return run;
}

// A folder of the test's own, removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        char dir[] = "/tmp/lookhost-scratch-XXXXXX";
        if (mkdtemp(dir) != nullptr) path_ = dir;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    // Writes a file of the folder (bytes as given) and gives its path.
    std::string Write(const std::string& name, const std::string& content) const {
        const std::string file = path_ + "/" + name;
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
        return file;
    }

private:
    std::string path_;
};

// Each piece must appear, in this order.
inline ::testing::AssertionResult ContainsInOrder(const std::string& text, const std::vector<std::string>& pieces) {
    std::size_t at = 0;
    for (const std::string& piece : pieces) {
        const std::size_t found = text.find(piece, at);
        if (found == std::string::npos) {
            return ::testing::AssertionFailure() << "missing after offset " << at << ": " << piece;
        }
        at = found + piece.size();
    }
    return ::testing::AssertionSuccess();
}

class LookhostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(access(LookhostPath().c_str(), X_OK), 0) << "build the lookhost target first: " << LookhostPath();
    }
};
