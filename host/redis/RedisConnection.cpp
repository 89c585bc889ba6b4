/*
 * Implements the blocking Redis connection over hiredis. Command is the single entry point. When
 * no context is held it checks nextAttempt_ and calls Connect, sends the arguments while
 * SigpipeBlock holds SIGPIPE back, and turns the hiredis reply into an owned RedisReply through
 * Convert. Connect and Lost are the places that drop a context and set lastError_ and
 * nextAttempt_. A failed connect pushes nextAttempt_ out by the backoff for failedAttempts_, while
 * a lost connection lets the next command try again at once.
 */
#include "host/redis/RedisConnection.h"

#include <hiredis/hiredis.h>

#include <pthread.h>
#include <signal.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace refhost {
namespace {

using std::chrono::milliseconds;

// Clamps to at least 1 ms, so a zero or negative duration still gives a 1 ms timeout. For example,
// 1500 ms becomes 1 s and 500000 microseconds.
timeval ToTimeval(milliseconds duration) {
    const long long ms = std::max<long long>(1, duration.count());
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return tv;
}

// Deleter that frees the reply on every return path of Command.
struct ReplyFree {
    void operator()(redisReply* reply) const { freeReplyObject(reply); }
};

// Copies a hiredis reply recursively into owned values. Only Status, Error and String keep text,
// and only Integer keeps the number. Null array elements are dropped, so elements can be shorter
// than raw.elements. Any other hiredis type becomes Nil.
RedisReply Convert(const redisReply& raw) {
    RedisReply reply;
    switch (raw.type) {
    case REDIS_REPLY_STATUS:
        reply.type = RedisReply::Type::Status;
        break;
    case REDIS_REPLY_ERROR:
        reply.type = RedisReply::Type::Error;
        break;
    case REDIS_REPLY_INTEGER:
        reply.type = RedisReply::Type::Integer;
        reply.integer = raw.integer;
        break;
    case REDIS_REPLY_STRING:
        reply.type = RedisReply::Type::String;
        break;
    case REDIS_REPLY_ARRAY:
        reply.type = RedisReply::Type::Array;
        reply.elements.reserve(raw.elements);
        for (std::size_t i = 0; i < raw.elements; ++i) {
            if (raw.element[i] != nullptr) reply.elements.push_back(Convert(*raw.element[i]));
        }
        break;
    default:
        reply.type = RedisReply::Type::Nil;
        break;
    }
    if (raw.str != nullptr && (reply.type == RedisReply::Type::Status ||
                               reply.type == RedisReply::Type::Error ||
                               reply.type == RedisReply::Type::String)) {
        // Assigning with the length keeps embedded zero bytes.
        reply.text.assign(raw.str, raw.len);
    }
    return reply;
}

// Blocks SIGPIPE on this thread for its lifetime and discards a SIGPIPE
// raised meanwhile, so that writing to a closed socket gives EPIPE instead of
// ending the process, without touching the process's signal dispositions.
class SigpipeBlock {
public:
    // Records whether SIGPIPE was already pending before blocking, so that the destructor never
    // consumes a signal this command did not raise.
    SigpipeBlock() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~SigpipeBlock() {
        if (!alreadyPending_) {
            sigset_t pending;
            sigemptyset(&pending);
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                const timespec none{0, 0};
                // A zero timeout makes sigtimedwait take the pending SIGPIPE without blocking. It
                // is retried only when interrupted.
                while (sigtimedwait(&pipe_, nullptr, &none) < 0 && errno == EINTR) {
                }
            }
        }
        // Restores the earlier mask only after the pending SIGPIPE is gone, so it is not delivered
        // on unblocking.
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    sigset_t pipe_;
    sigset_t previous_;
    bool alreadyPending_ = false;
};

}  // namespace

// A negative initial counts as zero, and maximum is raised to at least initial.
ReconnectBackoff::ReconnectBackoff(milliseconds initial, milliseconds maximum)
    : initial_(std::max(initial, milliseconds(0))), maximum_(std::max(maximum, initial_)) {
}

// Doubles from initial once per further failure and caps at maximum; testing against half of
// maximum keeps the doubling from overflowing. With 100 and 5000, failures 1 to 7 give 100, 200,
// 400, 800, 1600, 3200, and then 5000, because 3200 exceeds 2500. A zero initial always gives 0.
milliseconds ReconnectBackoff::DelayAfter(unsigned failures) const {
    if (failures == 0 || initial_.count() == 0) return milliseconds(0);
    milliseconds delay = initial_;
    for (unsigned i = 1; i < failures && delay < maximum_; ++i) {
        delay = delay.count() > maximum_.count() / 2 ? maximum_ : delay * 2;
    }
    return std::min(delay, maximum_);
}

void RedisConnection::ContextFree::operator()(redisContext* context) const { redisFree(context); }

RedisConnection::RedisConnection(RedisOptions options) : options_(std::move(options)) {}

RedisConnection::~RedisConnection() = default;
RedisConnection::RedisConnection(RedisConnection&&) noexcept = default;
RedisConnection& RedisConnection::operator=(RedisConnection&&) noexcept = default;

// The injected clock, when set, drives only the backoff timing.
std::chrono::steady_clock::time_point RedisConnection::Now() const {
    return options_.clock ? options_.clock() : std::chrono::steady_clock::now();
}

std::string RedisConnection::Address() const {
    return options_.host + ":" + std::to_string(options_.port);
}

// Counts every attempt. The new context is adopted only after both the connect and setting the
// command timeout succeed; otherwise the local pointer frees it.
bool RedisConnection::Connect() {
    Disconnect();
    ++attempts_;
    std::unique_ptr<redisContext, ContextFree> context(
        redisConnectWithTimeout(options_.host.c_str(), options_.port, ToTimeval(options_.connectTimeout)));
    std::string failure;
    if (context == nullptr) {
        failure = "hiredis could not allocate a connection";
    } else if (context->err != 0) {
        failure = context->errstr;
    } else if (redisSetTimeout(context.get(), ToTimeval(options_.commandTimeout)) != REDIS_OK) {
        // errstr can be empty here, hence the fallback text.
        failure = context->errstr[0] != '\0' ? context->errstr : "cannot set the command timeout";
    }
    if (!failure.empty()) {
        ++failedAttempts_;
        lastError_ = "cannot connect to " + Address() + ": " + failure;
        // With the default backoff, the third failure in a row puts the next attempt 400 ms ahead.
        nextAttempt_ = Now() + options_.backoff.DelayAfter(failedAttempts_);
        return false;
    }
    context_ = std::move(context);
    failedAttempts_ = 0;
    lastError_.clear();
    return true;
}

void RedisConnection::Disconnect() { context_.reset(); }

void RedisConnection::Lost(const std::string& why) {
    // Unlike a failed Connect, this leaves failedAttempts_ unchanged.
    context_.reset();
    lastError_ = "connection to " + Address() + " lost: " + why;
    // The server answered a moment ago: try again at the next command.
    nextAttempt_ = Now();
}

// The argument checks run before any connection attempt. The INT_MAX limit exists because
// redisCommandArgv takes the count as an int.
RedisResult RedisConnection::Command(const std::vector<std::string>& args) {
    RedisResult result;
    if (args.empty()) {
        result.error = "empty command";
        return result;
    }
    if (args.size() > static_cast<std::size_t>(INT_MAX)) {
        result.error = "too many arguments";
        return result;
    }
    if (context_ == nullptr) {
        const auto now = Now();
        // Inside the backoff window it fails at once without touching the network, reporting the
        // remaining wait and the last error.
        if (now < nextAttempt_) {
            const auto wait = std::chrono::duration_cast<milliseconds>(nextAttempt_ - now);
            result.error = "not connected to " + Address() + ": next attempt in " +
                           std::to_string(wait.count()) + " ms (" + lastError_ + ")";
            return result;
        }
        if (!Connect()) {
            result.error = lastError_;
            return result;
        }
    }

    // The pointers point into args, which outlives the call, and passing lengths makes each
    // argument binary-safe.
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    argv.reserve(args.size());
    lengths.reserve(args.size());
    for (const std::string& arg : args) {
        argv.push_back(arg.data());
        lengths.push_back(arg.size());
    }
    void* raw = nullptr;
    {
        // The block covers only the hiredis call, so the mask is restored before any error
        // handling.
        SigpipeBlock block;
        raw = redisCommandArgv(context_.get(), static_cast<int>(args.size()), argv.data(), lengths.data());
    }
    const std::unique_ptr<redisReply, ReplyFree> reply(static_cast<redisReply*>(raw));
    if (reply == nullptr) {
        // errstr is read before Lost below, because Lost frees the context.
        std::string why = context_->errstr[0] != '\0' ? context_->errstr : "no reply";
        // A timed-out socket read comes back as an I/O error with the EAGAIN text; it is reworded
        // as a timeout.
        if (context_->err == REDIS_ERR_IO && why == std::strerror(EAGAIN)) {
            why = "no answer within " + std::to_string(options_.commandTimeout.count()) + " ms";
        }
        Lost(why);
        result.error = lastError_;
        return result;
    }
    // An error reply from the server still counts as ok; callers check reply.type.
    result.reply = Convert(*reply);
    result.ok = true;
    return result;
}

}  // namespace refhost
