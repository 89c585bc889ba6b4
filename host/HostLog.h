// The lines a server records: what modules wrote with Trace and Echo, the
// errors scripts raised, and the host's own notes.
#pragma once

#include <string>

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

}  // namespace refhost
