/*
 * Tests a log writer that either appends to one fixed path or, when opened as dated, names its
 * file from a prefix, a year-to-minute stamp and ".log". A clock function set through SetClock
 * decides every time the writer reads. Here that function is TestClock, so a test moves time by
 * assigning g_now between calls. Changing g_now to another day of the month before a write makes
 * the writer switch to a new dated file. Each test runs in a fresh temporary directory that is
 * also the current directory, so relative paths such as "log/game" resolve there and are deleted
 * afterwards.
 */
#include "LogFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

// The time every log of these tests reads.
LogFile::LocalTime g_now;
// The clock handed to SetClock. It returns whatever the test last stored in g_now, so nothing
// depends on the real time.
LogFile::LocalTime TestClock() { return g_now; }

// Fills a LocalTime field by field, with second and millisecond defaulting to 0. At(2011, 11, 9,
// 14, 5) is the 14:05:00.000 that SetUp installs, which becomes the stamp 201111091405 in dated
// names.
LogFile::LocalTime At(int year, int month, int day, int hour, int minute, int second = 0,
                      int millisecond = 0) {
    LogFile::LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.millisecond = millisecond;
    return t;
}

// Reads in binary mode so "\r\n" comes back unchanged. A file that cannot be opened reads as an
// empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True whenever stat succeeds, which includes directories and FIFOs as well as regular files.
bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Each test works in a fresh temporary directory, which is also the current
// directory (the writer creates "log" there).
class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so pattern holds the created directory's name
        // afterwards.
        char pattern[] = "/tmp/kernelutil-log-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The old working directory is saved before chdir so TearDown can return to it before
        // deleting the directory.
        ASSERT_NE(::getcwd(savedCwd_, sizeof savedCwd_), nullptr);
        ASSERT_EQ(::chdir(dir_.c_str()), 0);
        // Every test starts at 2011-11-09 14:05, whatever an earlier test left in g_now.
        g_now = At(2011, 11, 9, 14, 5);
    }
    void TearDown() override {
        ASSERT_EQ(::chdir(savedCwd_), 0);
        // The directory path is wrapped in single quotes for the shell.
        const std::string command = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    // Absolute path inside the test directory, so checks hold whatever the current directory is.
    std::string In(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
    // If the current path needs more than this buffer, getcwd returns null and SetUp's assertion
    // fails.
    char savedCwd_[4096] = {};
};

TEST_F(LogFileTest, DatedOpenCreatesTheLogDirectoryAndAnEmptyFile) {
    LogFile log;
    log.SetClock(&TestClock);
    // The dated name is the prefix, then year, month, day, hour and minute as 2011 11 09 14 05,
    // then ".log".
    log.Open("log\\game", true);
    EXPECT_STREQ(log.GetPath(), "log\\game201111091405.log");
    // The backslash is the directory separator: the file lies in "log".
    EXPECT_TRUE(FileExists(In("log/game201111091405.log")));
    // A dated Open leaves the new file empty, so its size is 0 before any write.
    EXPECT_EQ(log.GetSize(), 0);
}

TEST_F(LogFileTest, DatedOpenEmptiesAnExistingFile) {
    ASSERT_EQ(::mkdir("log", 0755), 0);
    // The stale file gets exactly the name that the dated Open builds from the 14:05 clock.
    std::ofstream(In("log/game201111091405.log")) << "old content";
    LogFile log;
    log.SetClock(&TestClock);
    log.Open("log/game", true);
    EXPECT_EQ(ReadFile(In("log/game201111091405.log")), "");
}

TEST_F(LogFileTest, LinesAndEntriesEndInCarriageReturnLineFeed) {
    LogFile log;
    log.SetClock(&TestClock);
    log.Open("log/game", true);
    // The entry stamp uses the clock at the time of the write. The file name keeps the 14:05 of
    // Open because the day is still 9.
    g_now = At(2011, 11, 9, 9, 3, 7, 45);
    EXPECT_TRUE(log.WriteLine("first"));
    EXPECT_TRUE(log.WriteEntry("second"));
    EXPECT_TRUE(log.WriteLine(""));
    EXPECT_TRUE(log.WriteLine(nullptr));
    // WriteLine adds "\r\n". WriteEntry puts "[YYYY-MM-DD hh:mm:ss mmm] " before the text, with
    // milliseconds padded to three digits, and ends in two "\r\n". An empty or null line still
    // writes its "\r\n".
    const std::string expected = "first\r\n[2011-11-09 09:03:07 045] second\r\n\r\n\r\n\r\n";
    EXPECT_EQ(ReadFile(In("log/game201111091405.log")), expected);
    // GetSize gives the file's byte count, which here equals the bytes written since Open emptied
    // the file.
    EXPECT_EQ(log.GetSize(), static_cast<std::int64_t>(expected.size()));
}

TEST_F(LogFileTest, NewFileAtTheFirstWriteOfANewDay) {
    LogFile log;
    log.SetClock(&TestClock);
    log.Open("log/game", true);
    // One second before midnight is still day 9, so "a" goes to the file opened at 14:05.
    g_now = At(2011, 11, 9, 23, 59, 59);
    ASSERT_TRUE(log.WriteLine("a"));
    // Day 10 differs from day 9, so this write opens a new file named from the time of the write
    // (00:07), not from midnight.
    g_now = At(2011, 11, 10, 0, 7);
    ASSERT_TRUE(log.WriteLine("b"));
    EXPECT_STREQ(log.GetPath(), "log/game201111100007.log");
    g_now = At(2011, 11, 10, 18, 30);
    // Still day 10, so the hour change alone opens no new file.
    ASSERT_TRUE(log.WriteEntry("c"));
    EXPECT_STREQ(log.GetPath(), "log/game201111100007.log");
    EXPECT_EQ(ReadFile(In("log/game201111091405.log")), "a\r\n");
    EXPECT_EQ(ReadFile(In("log/game201111100007.log")), "b\r\n[2011-11-10 18:30:00 000] c\r\n\r\n");
    // Only the day of the month is compared: a month later on the same day
    // the log goes on in the same file.
    g_now = At(2011, 12, 10, 8, 0);
    ASSERT_TRUE(log.WriteLine("d"));
    EXPECT_STREQ(log.GetPath(), "log/game201111100007.log");
}

TEST_F(LogFileTest, UpdatePathOnlyForDatedLogs) {
    LogFile dated;
    dated.SetClock(&TestClock);
    dated.Open("log/x", true);
    // UpdatePath uses the time passed in, not the clock. At 20:00 on day 9 the name stays at
    // 14:05. On day 1 a new name is built from the given time.
    EXPECT_STREQ(dated.UpdatePath(At(2011, 11, 9, 20, 0)), "log/x201111091405.log");
    EXPECT_STREQ(dated.UpdatePath(At(2012, 1, 1, 0, 0)), "log/x201201010000.log");

    LogFile fixed("fixed.log");
    fixed.SetClock(&TestClock);
    // A name given to the constructor is fixed: neither UpdatePath nor a write on a new day
    // changes it.
    EXPECT_STREQ(fixed.UpdatePath(At(2012, 1, 1, 0, 0)), "fixed.log");
    g_now = At(2011, 11, 10, 1, 0);
    ASSERT_TRUE(fixed.WriteLine("x"));
    EXPECT_STREQ(fixed.GetPath(), "fixed.log");
    EXPECT_EQ(ReadFile(In("fixed.log")), "x\r\n");

    // Reopening as a fixed name drops the prefix.
    dated.Open("plain.log", false);
    EXPECT_STREQ(dated.UpdatePath(At(2013, 5, 5, 5, 5)), "plain.log");
}

TEST_F(LogFileTest, WritesAppendToExistingContent) {
    // The bare "\n" left in place shows that writes append and never rewrite earlier bytes.
    std::ofstream(In("fixed.log"), std::ios::binary) << "kept\n";
    LogFile log("fixed.log");
    ASSERT_TRUE(log.WriteLine("more"));
    EXPECT_EQ(ReadFile(In("fixed.log")), "kept\nmore\r\n");
}

TEST_F(LogFileTest, SizeAndTruncate) {
    LogFile log("sized.log");
    // Asking the size of a missing file gives 0 and does not create the file.
    EXPECT_EQ(log.GetSize(), 0);  // missing
    EXPECT_FALSE(FileExists(In("sized.log")));
    ASSERT_TRUE(log.WriteLine("12345"));
    // "12345" plus "\r\n" is 7 bytes.
    EXPECT_EQ(log.GetSize(), 7);
    EXPECT_TRUE(log.Truncate());
    EXPECT_EQ(log.GetSize(), 0);
    EXPECT_TRUE(FileExists(In("sized.log")));

    LogFile fresh("created.log");
    // Truncate on a path that does not exist creates the file empty.
    EXPECT_TRUE(fresh.Truncate());
    EXPECT_TRUE(FileExists(In("created.log")));
}

TEST_F(LogFileTest, PathsThatCannotBeOpened) {
    ASSERT_EQ(::mkdir("adir", 0755), 0);
    // An empty path, a path through a missing directory, and a directory all fail to open as a
    // file. Each call therefore reports failure and a size of 0.
    const char* paths[] = {"", "missing/dir/file.log", "adir"};
    for (const char* path : paths) {
        LogFile log(path);
        EXPECT_FALSE(log.WriteLine("x")) << path;
        EXPECT_FALSE(log.WriteEntry("x")) << path;
        EXPECT_FALSE(log.Truncate()) << path;
        EXPECT_EQ(log.GetSize(), 0) << path;  // a directory has no file size
    }
    // A default-constructed LogFile that was never opened has no path to write to.
    LogFile never;
    EXPECT_FALSE(never.WriteLine("x"));
    // Writes never create directories.
    EXPECT_FALSE(FileExists(In("missing")));
    EXPECT_FALSE(FileExists(In("log")));
}

TEST_F(LogFileTest, FifoWithoutAPeerNeitherBlocksNorCounts) {
    ASSERT_EQ(::mkfifo("pipe", 0644), 0);
    // Every call must return at once; the alarm ends a child that blocks.
    EXPECT_EXIT(
        {
            ::alarm(5);
            LogFile log("pipe");
            const bool ok = !log.WriteLine("x") && !log.WriteEntry("x") && log.GetSize() == 0 &&
                            !log.Truncate();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(LogFileTest, LongPathsAreCut) {
    // A fixed name of 600 characters keeps only its first 511.
    const std::string longName(600, 'n');
    LogFile fixed(longName.c_str());
    EXPECT_EQ(std::string(fixed.GetPath()), longName.substr(0, 511));

    // A dated name past the limit is cut, and the cut name is the file made.
    std::string dirs = "d";
    ASSERT_EQ(::mkdir(dirs.c_str(), 0755), 0);
    // Nested "d/d/..." directories grow to 499 characters, so prefix is 501. The dated name would
    // be 501 + 12 + 4 = 517 characters. Cutting it to 511 leaves only the first ten stamp digits,
    // 2011110914, and no ".log".
    while (dirs.size() < 499) {
        dirs += "/d";
        ASSERT_EQ(::mkdir(dirs.c_str(), 0755), 0);
    }
    const std::string prefix = dirs + "/g";  // 501 characters
    LogFile dated;
    dated.SetClock(&TestClock);
    dated.Open(prefix.c_str(), true);
    EXPECT_EQ(std::string(dated.GetPath()), prefix + "2011110914");
    // A file exists under the cut name, so the cut happens before the file is created.
    EXPECT_TRUE(FileExists(In(prefix + "2011110914")));
}

using LogFileDeathTest = LogFileTest;

TEST_F(LogFileDeathTest, DatedLogThatCannotBeCreatedEndsTheProcess) {
    LogFile log;
    log.SetClock(&TestClock);
    // The dated Open cannot create its directory and ends the process. The expected message is a
    // regular expression, so backslash, star and dot are escaped, and it does not contain the
    // prefix passed to Open.
    EXPECT_DEATH(log.Open("no/such/dir/game", true), "Unable open 'log\\\\\\*\\.log'");
}

}  // namespace
