// The lookhost program run as separate processes, as a user runs it: a
// long-running command (serve, world) whose output the test waits on, and
// a short one (look) whose output and exit status it reads.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace redistest {

inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A lookhost process with its standard output and error in a file.
class LookhostProcess {
public:
    LookhostProcess() = default;
    LookhostProcess(const LookhostProcess&) = delete;
    LookhostProcess& operator=(const LookhostProcess&) = delete;
    ~LookhostProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Starts `lookhost ARGS...`, writing its output to `outputFile` (appended).
    ::testing::AssertionResult Start(const std::vector<std::string>& arguments, const std::string& outputFile) {
        output_ = outputFile;
        std::vector<std::string> args = {LOOKHOST_PATH};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid < 0) return ::testing::AssertionFailure() << "fork: " << std::strerror(errno);
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
            const int out = open(output_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            execv(argv[0], argv.data());
            _exit(127);
        }
        pid_ = pid;
        return ::testing::AssertionSuccess();
    }

    std::string Output() const { return ReadWhole(output_); }
    pid_t Pid() const { return pid_; }
    bool Running() {
        if (pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = -1;
        return pid_ > 0;
    }

    // Waits until the output holds `text` (at or after `from`); fails when
    // the process ends first or after `limit`.
    ::testing::AssertionResult WaitForOutput(const std::string& text, std::size_t from = 0,
                                             std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (Output().find(text, from) == std::string::npos) {
            if (!Running()) return ::testing::AssertionFailure() << "ended before \"" << text << "\":\n" << Output();
            if (std::chrono::steady_clock::now() >= deadline) {
                return ::testing::AssertionFailure() << "no \"" << text << "\" within " << limit.count() << " s:\n"
                                                     << Output();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return ::testing::AssertionSuccess();
    }

    // Sends the signal and waits for the end; the wait status, -1 after `limit`.
    int Stop(int signal, std::chrono::seconds limit = std::chrono::seconds(60)) {
        if (pid_ > 0) kill(pid_, signal);
        return WaitForEnd(limit);
    }

    int WaitForEnd(std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (Running()) {
            if (std::chrono::steady_clock::now() >= deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return status_;
    }

private:
    std::string output_;
    pid_t pid_ = -1;
    int status_ = 0;
};

struct LookhostRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a short lookhost command to its end.
inline LookhostRun RunLookhost(const std::vector<std::string>& arguments, const std::string& folder) {
    static int counter = 0;
    const std::string base = folder + "/run" + std::to_string(++counter);
    std::string command = "'" LOOKHOST_PATH "'";
    for (const std::string& arg : arguments) command += " '" + arg + "'";
    command += " >" + base + ".out 2>" + base + ".err";
    const int status = std::system(command.c_str());
    LookhostRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadWhole(base + ".out");
    run.err = ReadWhole(base + ".err");
    return run;
}

// A copy of the examples folder, with servers.ini as given and extra
// players copied from existing player files.
inline std::string ExamplesCopy(const std::string& folder, const std::string& serversIni,
                                const std::vector<std::pair<std::string, std::string>>& copies = {}) {
    namespace fs = std::filesystem;
    const std::string target = folder + "/examples";
    fs::copy(LOOK_EXAMPLES_DIR, target, fs::copy_options::recursive);
    for (const auto& copy : copies) {
        fs::copy_file(target + "/players/" + copy.first + ".xml", target + "/players/" + copy.second + ".xml");
    }
    std::ofstream(target + "/servers.ini", std::ios::trunc) << serversIni;
    return target;
}

}  // namespace redistest
