// The HOST:PORT a lookhost command reaches Redis at.
#pragma once

#include <string>

struct RedisAddress {
    std::string host;
    int port = 0;

    std::string Text() const { return host + ":" + std::to_string(port); }
};

// Reads "HOST:PORT" (the port after the last colon, 1 to 65535; the host
// not empty). False with `error` saying what is wrong.
bool ParseRedisAddress(const std::string& text, RedisAddress& out, std::string& error);
