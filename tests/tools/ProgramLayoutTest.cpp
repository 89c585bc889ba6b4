// lookhost finds the module library and the examples relative to its own
// file: in the build tree and in an installed tree, wherever either lies.
#include <cstdio>
#include <filesystem>
#include <string>

#include "IModule.h"
#include "LookhostRun.h"

namespace {

namespace fs = std::filesystem;

// Runs a program (not the built lookhost) with arguments, as Lookhost does.
ProgramRun RunProgram(const std::string& program, const std::string& arguments) {
    ScratchFolder folder;
    ProgramRun run;
    const std::string out = folder.Path() + "/out", err = folder.Path() + "/err";
    const int status = std::system(("'" + program + "' " + arguments + " >" + out + " 2>" + err).c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
}

std::string InterfaceVersion() {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", kLogicModuleVersion);
    return text;
}

TEST_F(LookhostTest, VersionNamesTheProjectAndTheModuleInterface) {
    const ProgramRun run = Lookhost("--version");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "lookhost " LOOK_PROJECT_VERSION "\nmodule interface version " + InterfaceVersion() + "\n");
    EXPECT_EQ(run.err, "");
}

// In the build tree: the module of the build, the examples of the sources.
TEST_F(LookhostTest, BuildTreeRunsTheBuiltModuleAndTheSourceExamples) {
    const ProgramRun run = Lookhost("demo");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(ContainsInOrder(run.out, {"lookhost demo: look module " + fs::canonical(LOOK_MODULE_PATH).string() +
                                              "\n  world from " + fs::canonical(LOOK_EXAMPLES_DIR).string() + "/ ("}))
        << run.out.substr(0, 300);
}

// Installed into a prefix: the program finds the prefix's module and
// examples, never the build tree's.
TEST_F(LookhostTest, InstalledTreeRunsTheInstalledModuleAndExamples) {
    if (!LOOK_INSTALL_RULES) GTEST_SKIP() << "configured with LOOK_INSTALL=OFF: no install rules";
    ScratchFolder prefix;
    const ProgramRun install = RunProgram(LOOK_CMAKE_COMMAND, "--install '" LOOK_BUILD_DIR "' --prefix '" +
                                                                  prefix.Path() + "'");
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    const std::string root = fs::canonical(prefix.Path()).string();
    const std::string program = root + "/" LOOK_INSTALL_BINDIR "/lookhost";
    const std::string module = root + "/" LOOK_INSTALL_LIBDIR "/" + fs::path(LOOK_MODULE_PATH).filename().string();
    const std::string examples = root + "/" LOOK_INSTALL_DATADIR "/LookModule/examples";

    const ProgramRun demo = RunProgram(program, "demo");
    ASSERT_EQ(demo.exitCode, 0) << demo.err;
    EXPECT_TRUE(ContainsInOrder(demo.out, {"lookhost demo: look module " + module + "\n  world from " + examples + "/ ("}))
        << demo.out.substr(0, 300);
    const ProgramRun help = RunProgram(program, "--help");
    EXPECT_TRUE(ContainsInOrder(help.out, {"instead of\n                 " + module,
                                           "instead of\n                 " + examples}))
        << help.out;
}

// A lone copy of the program looks beside itself and says where it looked.
TEST_F(LookhostTest, LoneCopyNamesWhereItLookedForTheModule) {
    ScratchFolder folder;
    const std::string root = fs::canonical(folder.Path()).string();
    fs::create_directory(root + "/bin");
    fs::copy_file(LookhostPath(), root + "/bin/lookhost");
    fs::permissions(root + "/bin/lookhost", fs::perms::owner_exec, fs::perm_options::add);
    const ProgramRun run = RunProgram(root + "/bin/lookhost", "demo --examples '" LOOK_EXAMPLES_DIR "'");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(ContainsInOrder(run.err, {"cannot load the look module on server 1: ", root + "/"})) << run.err;
    EXPECT_EQ(run.err.find(LOOK_BUILD_DIR), std::string::npos) << run.err;
}

}  // namespace
