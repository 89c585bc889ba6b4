// A blocking connection to one Redis server over hiredis: commands go out as
// binary-safe argument vectors and replies come back as owned C++ values.
// When the connection is down, the next command reconnects, paced by a
// backoff so that a server that is away is not hammered. Nothing is thrown
// but std::bad_alloc.
//
// Not thread-safe: one thread uses a connection at a time. While a command
// runs, SIGPIPE is blocked on the calling thread (a write to a server that has
// gone would otherwise end the process) and a SIGPIPE that the command raised
// is discarded.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct redisContext;

namespace refhost {

// One reply, owned: no pointer into hiredis survives the command.
struct RedisReply {
    enum class Type { Nil, Status, Error, Integer, String, Array };

    Type type = Type::Nil;
    std::string text;                  // Status, Error and String (binary-safe)
    long long integer = 0;             // Integer
    std::vector<RedisReply> elements;  // Array, nested as the server sent it
};

// A command's outcome: the server's reply (an error reply included), or the
// reason no reply came.
struct RedisResult {
    bool ok = false;
    std::string error;  // when !ok: not connected, connection lost, timeout, ...
    RedisReply reply;   // when ok
    explicit operator bool() const { return ok; }
};

// The wait before a connection attempt after `failures` attempts in a row
// have failed: none after 0, then `initial`, doubling each time, never more
// than `maximum`. A pure function of the count, so it needs no clock to test.
class ReconnectBackoff {
public:
    ReconnectBackoff(std::chrono::milliseconds initial = std::chrono::milliseconds(100),
                     std::chrono::milliseconds maximum = std::chrono::milliseconds(5000));
    std::chrono::milliseconds DelayAfter(unsigned failures) const;

private:
    std::chrono::milliseconds initial_;
    std::chrono::milliseconds maximum_;
};

struct RedisOptions {
    std::string host = "127.0.0.1";
    int port = 6379;
    std::chrono::milliseconds connectTimeout{1000};  // at least 1 ms is used
    std::chrono::milliseconds commandTimeout{1000};  // per read or write; at least 1 ms
    ReconnectBackoff backoff;
    // Now, for the backoff; std::chrono::steady_clock::now when empty.
    std::function<std::chrono::steady_clock::time_point()> clock;
};

class RedisConnection {
public:
    explicit RedisConnection(RedisOptions options);
    ~RedisConnection();
    RedisConnection(RedisConnection&&) noexcept;
    RedisConnection& operator=(RedisConnection&&) noexcept;

    // Connects now, closing any connection first, whatever the backoff says.
    // True on success; on failure LastError says why and the next attempt
    // waits as the backoff says.
    bool Connect();
    void Disconnect();
    bool IsConnected() const { return context_ != nullptr; }

    // Runs one command; args[0] is the command name. When not connected it
    // first connects if the backoff allows an attempt now, else fails at
    // once. A command whose connection breaks or times out fails and the
    // connection is closed; it is not sent again, since the server may or may
    // not have run it.
    RedisResult Command(const std::vector<std::string>& args);

    const std::string& LastError() const { return lastError_; }
    // Connection attempts that failed in a row (0 once one succeeds).
    unsigned FailedAttempts() const { return failedAttempts_; }
    // Every connection attempt made, successful or not.
    std::size_t Attempts() const { return attempts_; }
    // The earliest time at which Command will try to connect again.
    std::chrono::steady_clock::time_point NextAttemptAt() const { return nextAttempt_; }

private:
    struct ContextFree {
        void operator()(redisContext* context) const;
    };

    std::chrono::steady_clock::time_point Now() const;
    std::string Address() const;
    void Lost(const std::string& why);

    RedisOptions options_;
    std::unique_ptr<redisContext, ContextFree> context_;
    std::string lastError_;
    unsigned failedAttempts_ = 0;
    std::size_t attempts_ = 0;
    std::chrono::steady_clock::time_point nextAttempt_{};
};

}  // namespace refhost
