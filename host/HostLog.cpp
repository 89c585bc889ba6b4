#include "host/HostLog.h"

#include "host/ListFormat.h"

namespace refhost {

const char* LogKindName(LogKind kind) {
    switch (kind) {
        case LogKind::Trace: return "trace";
        case LogKind::Echo: return "echo";
        case LogKind::ScriptError: return "script error";
        case LogKind::Host: return "host";
    }
    return "?";
}

std::string LogLine::Utf8() const {
    // The host writes its own notes in UTF-8 already.
    return kind == LogKind::Host ? text : NarrowToUtf8(text);
}

std::string LogLine::Format() const { return std::string(LogKindName(kind)) + ": " + Utf8(); }

}  // namespace refhost
