/*
 * Names log kinds and stores a server's lines in write order as raw bytes, converting module text
 * to UTF-8 only when it is read.
 */
#include "host/HostLog.h"

#include <utility>

#include "host/ListFormat.h"

namespace refhost {

const char* LogKindName(LogKind kind) {
    switch (kind) {
        case LogKind::Trace: return "trace";
        case LogKind::Echo: return "echo";
        case LogKind::ScriptError: return "script error";
        case LogKind::Host: return "host";
    }
    // This is reached only for a value outside the four named kinds.
    return "?";
}

std::string LogLine::Utf8() const {
    // The host writes its own notes in UTF-8 already.
    return kind == LogKind::Host ? text : NarrowToUtf8(text);
}

std::string LogLine::Format() const { return std::string(LogKindName(kind)) + ": " + Utf8(); }

void ServerLog::Add(LogKind kind, const char* text) {
    // The observer runs after the line is stored, so Lines() already includes it.
    lines_.push_back(LogLine{kind, text != nullptr ? text : ""});
    if (observer_) observer_(lines_.back());
}

// These are the bytes as written; TextsUtf8 below converts them for printing.
std::vector<std::string> ServerLog::Texts(LogKind kind) const {
    std::vector<std::string> texts;
    for (const LogLine& line : lines_) {
        if (line.kind == kind) texts.push_back(line.text);
    }
    return texts;
}

std::vector<std::string> ServerLog::TextsUtf8(LogKind kind) const {
    std::vector<std::string> texts;
    for (const LogLine& line : lines_) {
        if (line.kind == kind) texts.push_back(line.Utf8());
    }
    return texts;
}

}  // namespace refhost
