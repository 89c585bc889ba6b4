// The lines a server records: what modules wrote with Trace and Echo, the
// errors scripts raised, and the host's own notes.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace refhost {

enum class LogKind {
    Trace,
    Echo,
    ScriptError,
    Host,
};

const char* LogKindName(LogKind kind);

struct LogLine {
    LogKind kind = LogKind::Trace;
    std::string text;  // bytes as written: module texts are in the default code page

    std::string Utf8() const;       // module texts read in the default code page; host notes as they are
    std::string Format() const;     // "trace: <text>" in UTF-8
};

// The log of one server, in the order written.
class ServerLog {
public:
    void Add(LogKind kind, const char* text);  // a null text is written as empty
    const std::vector<LogLine>& Lines() const { return lines_; }
    std::vector<std::string> Texts(LogKind kind) const;      // raw bytes
    std::vector<std::string> TextsUtf8(LogKind kind) const;  // for printing
    void Clear() { lines_.clear(); }
    // Called with each line as it is written.
    void SetObserver(std::function<void(const LogLine&)> observer) { observer_ = std::move(observer); }

private:
    std::vector<LogLine> lines_;
    std::function<void(const LogLine&)> observer_;
};

}  // namespace refhost
