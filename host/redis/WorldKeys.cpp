/*
 * Builds the Redis key strings of the world. Player keys wrap the encoded name in braces, so all
 * keys of one player share one hash tag. The prefix check rejects braces, and the name encoder
 * escapes them, so no other brace can enter a key. The encoder also escapes '%' and lone
 * surrogates, so distinct names always give distinct key text.
 */
#include "host/redis/WorldKeys.h"

#include <cstdint>

namespace refhost {
namespace {

// Standard UTF-8 takes one to four bytes by code point range; for example, U+00E9 gives 0xC3 0xA9.
void AppendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Writes exactly `digits` uppercase hex digits, most significant first; for example, '{' (0x7B)
// with 2 digits gives "7B".
void AppendHex(std::uint32_t value, int digits, std::string& out) {
    static const char kHex[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xF]);
}

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

bool WorldKeys::IsValidPrefix(const std::string& prefix, std::string& why) {
    if (prefix.empty()) {
        why = "the key prefix is empty";
        return false;
    }
    if (prefix.find_first_of("{}") != std::string::npos) {
        why = "the key prefix '" + prefix + "' holds a brace, which would make it the hash tag of every key";
        return false;
    }
    return true;
}

// Written by hand rather than with a converter: an unpaired surrogate must
// keep its own escape (a converter would replace it with U+FFFD, so that two
// names would share keys), and the braces and '%' need escaping anyway.
std::string WorldKeys::EncodeName(const std::u16string& name) {
    std::string out;
    out.reserve(name.size() + 8);
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i];
        // A high surrogate followed by a low one joins into a single code point above U+FFFF; for
        // example, D83D DE00 gives 0x1F600.
        if (IsHigh(unit) && i + 1 < name.size() && IsLow(name[i + 1])) {
            const char32_t c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            AppendUtf8(c, out);
            ++i;
        } else if (IsHigh(unit) || IsLow(unit)) {
            out += "%u";
            AppendHex(unit, 4, out);
        } else if (unit == u'{' || unit == u'}' || unit == u'%') {
            out.push_back('%');
            AppendHex(unit, 2, out);
        } else {
            AppendUtf8(unit, out);
        }
    }
    return out;
}

std::string WorldKeys::Player(const std::u16string& name, const char* what) const {
    // For example, prefix "look" and name "Bob" give "look:{Bob}:" followed by `what`.
    return prefix_ + ":{" + EncodeName(name) + "}:" + what;
}

// For example, server 2 with "ready" gives "look:server:2:ready"; these keys carry no hash tag.
std::string WorldKeys::ServerKey(int server, const char* what) const {
    return prefix_ + ":server:" + std::to_string(server) + ":" + what;
}

}  // namespace refhost
