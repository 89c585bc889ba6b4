// A plain-text log file. Each write opens the file, appends and closes it
// again, so the file can be read, copied or removed between writes. A dated
// log names its file from a prefix and the local date and time and starts a
// new file at the first write of each new day of the month.
#pragma once

#include <cstddef>
#include <cstdint>

class LogFile {
public:
    // A reading of the local clock.
    struct LocalTime {
        int year = 0;    // e.g. 2011
        int month = 0;   // 1..12
        int day = 0;     // 1..31
        int hour = 0;
        int minute = 0;
        int second = 0;
        int millisecond = 0;
    };
    // Where the log reads the local time; replaceable for tests.
    using Clock = LocalTime (*)();
    static LocalTime SystemClock();

    static constexpr int kPathSize = 512;  // longer paths are cut to kPathSize - 1

    LogFile();
    // A log with a fixed file name.
    explicit LogFile(const char* fileName);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // dated false: the path becomes `name`, nothing is opened. dated true:
    // `name` is the prefix of dated file names ("%s%04d%02d%02d%02d%02d.log"
    // from the local year, month, day, hour and minute) and the file is
    // created empty now; when that fails even after creating the directory
    // "log" in the current directory, the process ends (abort) after telling
    // the operator on standard error.
    void Open(const char* name, bool dated);
    const char* GetPath() const { return path_; }
    // Rebuilds a dated path when the day of the month differs from the last one.
    const char* UpdatePath(const LocalTime& now);
    // Appends the text and CR LF; false when the file cannot be opened or written.
    bool WriteLine(const char* text);
    // Appends "[YYYY-MM-DD hh:mm:ss mmm] ", the text and CR LF CR LF.
    bool WriteEntry(const char* text);
    // Size of the file in bytes; 0 when it cannot be opened.
    std::int64_t GetSize() const;
    // Empties the file, creating it when missing; false when it cannot be created.
    bool Truncate();

    void SetClock(Clock clock) { clock_ = clock != nullptr ? clock : &SystemClock; }

private:
    bool Append(const char* head, std::size_t headLength, const char* text, const char* tail,
                std::size_t tailLength);
    void SetDatedPath(const LocalTime& now);

    char* prefix_;               // owned; null for a fixed file name
    std::int32_t day_;           // day of the month the dated path was built for; -1: never
    char path_[kPathSize];
    Clock clock_;
};
