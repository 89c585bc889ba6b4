// A Lua script run on a Redis server by its SHA1 (EVALSHA). The script is
// loaded into the server's script cache at its first run, and again when
// the cache has lost it (a restarted Redis forgets its scripts), so the
// source crosses the connection once per server life, not with every call.
//
// Not thread-safe: like the connection it runs on, used by one thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/redis/RedisConnection.h"

namespace refhost {

class RedisScript {
public:
    explicit RedisScript(std::string source) : source_(std::move(source)) {}

    // Runs the script with its keys (KEYS[1]...) and arguments (ARGV[1]...).
    // The result is the connection's: not ok when no reply came, else the
    // script's reply (an error reply when the script failed).
    RedisResult Run(RedisConnection& redis, const std::vector<std::string>& keys,
                    const std::vector<std::string>& args);

    const std::string& Source() const { return source_; }

private:
    RedisResult Load(RedisConnection& redis);
    RedisResult RunLoaded(RedisConnection& redis, const std::vector<std::string>& keys,
                          const std::vector<std::string>& args) const;

    std::string source_;
    std::string sha_;
};

}  // namespace refhost
