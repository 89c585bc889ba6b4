/*
 * Splits the text at its last colon, so only the part after it is the port.
 */
#include "RedisAddress.h"

bool ParseRedisAddress(const std::string& text, RedisAddress& out, std::string& error) {
    const std::size_t colon = text.rfind(':');
    const std::string port = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    // The length and all-digit tests run before std::stoi, so it cannot throw or overflow; ":6379"
    // fails by colon == 0, "host:" by the empty port.
    if (colon == std::string::npos || colon == 0 || port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) < 1 || std::stoi(port) > 65535) {
        error = "'" + text + "' is not a Redis address HOST:PORT (port 1 to 65535)";
        return false;
    }
    out.host = text.substr(0, colon);
    out.port = std::stoi(port);
    return true;
}
