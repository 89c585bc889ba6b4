/*
 * Writes text to a log file that is opened and closed again for every call, so no descriptor is
 * held between writes. Open chooses either a fixed path or a dated one built from a prefix and the
 * current time. With a prefix set, each write first checks the clock's day and moves to a new
 * dated file when the day has changed. The clock is a function pointer that defaults to
 * SystemClock and is read once per write, so the stamp and the path agree. Write errors are
 * returned to the caller; failing to create the dated file in Open aborts the process.
 */
#include "LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Paths may be written with backslashes ("log\game"); on this platform the
// backslash is opened as the directory separator. The path text itself keeps
// its form.
std::string NativePath(const char* path) {
    std::string native(path);
    for (char& c : native) {
        if (c == '\\') {
            c = '/';
        }
    }
    return native;
}

// O_NONBLOCK changes nothing for a regular file; it keeps a FIFO without a
// peer from blocking the open (a write then fails, a read has no size).
int OpenFile(const char* path, int flags) {
    // Retries only when a signal interrupts the open; any other error returns -1.
    int fd;
    do {
        fd = ::open(NativePath(path).c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool WriteAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        // write may store fewer bytes than requested; the loop continues from where it stopped.
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

void CopyPath(char* path, const char* text) {
    // Texts longer than kPathSize - 1 bytes are cut, and the buffer stays NUL-terminated.
    std::snprintf(path, LogFile::kPathSize, "%s", text != nullptr ? text : "");
}

}  // namespace

LogFile::LocalTime LogFile::SystemClock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    LocalTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    // Milliseconds come from the nanosecond part: 999999999 ns gives 999.
    t.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    return t;
}

// day_ starts at -1, but UpdatePath compares it only once a prefix has been set.
LogFile::LogFile() : prefix_(nullptr), day_(-1), path_{}, clock_(&SystemClock) {}

LogFile::LogFile(const char* fileName) : LogFile() { CopyPath(path_, fileName); }

LogFile::~LogFile() { std::free(prefix_); }

void LogFile::SetDatedPath(const LocalTime& now) {
    // The stamp has minute resolution, so a day change also picks up the new hour and minute.
    std::snprintf(path_, sizeof path_, "%s%04d%02d%02d%02d%02d.log", prefix_, now.year, now.month,
                  now.day, now.hour, now.minute);
}

void LogFile::Open(const char* name, bool dated) {
    std::free(prefix_);
    prefix_ = nullptr;
    // A fixed path is not opened here; the file appears with the first write.
    if (!dated) {
        CopyPath(path_, name);
        return;
    }
    prefix_ = strdup(name != nullptr ? name : "");
    if (prefix_ == nullptr) {
        std::fputs("Error: out of memory for the log prefix\n", stderr);
        std::abort();
    }
    const LocalTime now = clock_();
    SetDatedPath(now);
    // Truncation empties a file with the same minute's name left by an earlier run.
    const int flags = O_WRONLY | O_CREAT | O_TRUNC;
    int fd = OpenFile(path_, flags);
    if (fd < 0) {
        ::mkdir("log", 0755);
        fd = OpenFile(path_, flags);
    }
    if (fd < 0) {
        // No message box here: the operator reads standard error.
        std::fputs("Error: Unable open 'log\\*.log'\n", stderr);
        std::abort();
    }
    ::close(fd);
    // The day is recorded only after the file has been created.
    day_ = now.day;
}

const char* LogFile::UpdatePath(const LocalTime& now) {
    // Only the day number is compared, so a month later on the same day number, with no write in
    // between, keeps the old file.
    if (prefix_ != nullptr && now.day != day_) {
        SetDatedPath(now);
        day_ = now.day;
    }
    return path_;
}

bool LogFile::Append(const char* head, std::size_t headLength, const char* text,
                     const char* tail, std::size_t tailLength) {
    // O_APPEND places each write at the current end, even if another writer has grown the file.
    const int fd = OpenFile(path_, O_WRONLY | O_CREAT | O_APPEND);
    if (fd < 0) {
        return false;
    }
    if (text == nullptr) {
        text = "";
    }
    // Evaluation stops at the first failed part, so the head, text or tail may be left only partly
    // written.
    const bool ok = WriteAll(fd, head, headLength) && WriteAll(fd, text, std::strlen(text)) &&
                    WriteAll(fd, tail, tailLength);
    ::close(fd);
    return ok;
}

bool LogFile::WriteLine(const char* text) {
    UpdatePath(clock_());
    // Lines end in CR LF whatever the platform.
    return Append("", 0, text, "\r\n", 2);
}

bool LogFile::WriteEntry(const char* text) {
    const LocalTime now = clock_();
    UpdatePath(now);
    char stamp[96];
    const int length = std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d %02d:%02d:%02d %03d] ",
                                     now.year, now.month, now.day, now.hour, now.minute,
                                     now.second, now.millisecond);
    // snprintf returns the length it needed, so the length is clamped to what actually fits in
    // stamp.
    const std::size_t stampLength =
        length < 0 ? 0 : std::min(static_cast<std::size_t>(length), sizeof stamp - 1);
    return Append(stamp, stampLength, text, "\r\n\r\n", 4);
}

// Gives zero for a missing, unreadable or non-regular file, the same as for an empty one.
std::int64_t LogFile::GetSize() const {
    const int fd = OpenFile(path_, O_RDONLY);
    if (fd < 0) {
        return 0;
    }
    // A directory opens for reading here, but it is no log file.
    struct stat info {};
    const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return ok ? static_cast<std::int64_t>(info.st_size) : 0;
}

bool LogFile::Truncate() {
    // Also creates the file when it is missing.
    const int fd = OpenFile(path_, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}
