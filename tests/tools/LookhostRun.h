// Runs the lookhost program as a user would and captures what it prints.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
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
