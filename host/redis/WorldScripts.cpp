/*
 * Holds each Lua script of a Redis world as a C string that the caller sends with its keys and
 * arguments. The scripts that remember message ids share one Lua helper, pasted in front of their
 * text by a macro that is undefined at the end. Most scripts test a key first and return early
 * without writing when the test fails.
 */
#include "host/redis/WorldScripts.h"

namespace refhost {
namespace worldscripts {

// Shared by the scripts that remember message ids: a sorted set scored by
// time, trimmed by age and by count, that expires when left alone.
#define LOOK_REMEMBER_FUNCTION                                                     \
    "local function remember(key, id, now, keepFor, limit)\n"                      \
    "  redis.call('ZADD', key, now, id)\n"                                         \
    "  redis.call('ZREMRANGEBYSCORE', key, '-inf', '(' .. (now - keepFor))\n"      \
    "  local extra = redis.call('ZCARD', key) - limit\n"                           \
    "  if extra > 0 then redis.call('ZREMRANGEBYRANK', key, 0, extra - 1) end\n"   \
    "  redis.call('PEXPIRE', key, keepFor)\n"                                      \
    "end\n"

const char* const kRegisterOnline =
    "if redis.call('EXISTS', KEYS[1]) == 1 then return 0 end\n"
    "redis.call('SET', KEYS[1], ARGV[1])\n"
    "redis.call('HSET', KEYS[2], 'server', ARGV[2], 'boot', ARGV[3], 'since', ARGV[4])\n"
    "redis.call('SET', KEYS[3], ARGV[5])\n"
    "return 1\n";

const char* const kRegisterOffline =
    "if redis.call('EXISTS', KEYS[1]) == 1 then return 0 end\n"
    "redis.call('SET', KEYS[1], ARGV[1])\n"
    "redis.call('SET', KEYS[2], ARGV[2])\n"
    "return 1\n";

// Presence is tested before data, so a player online elsewhere gets 'online' even with nothing
// saved; only the 'ok' path writes the presence, so 'nodata' leaves the player offline.
const char* const kLogin =
    "if redis.call('EXISTS', KEYS[1]) == 0 then return {'unknown'} end\n"
    "local at = redis.call('HGET', KEYS[2], 'server')\n"
    "if at then return {'online', at} end\n"
    "local data = redis.call('GET', KEYS[3])\n"
    "if not data then return {'nodata'} end\n"
    "redis.call('HSET', KEYS[2], 'server', ARGV[1], 'boot', ARGV[2], 'since', ARGV[3])\n"
    "return {'ok', data}\n";

// Both server and boot must match, so a process whose presence was replaced gets 0 and cannot
// overwrite newer data; on leave the SET comes before the DEL.
const char* const kSave =
    "if redis.call('HGET', KEYS[1], 'server') ~= ARGV[1] or\n"
    "   redis.call('HGET', KEYS[1], 'boot') ~= ARGV[2] then return 0 end\n"
    "redis.call('SET', KEYS[2], ARGV[3])\n"
    "if ARGV[4] == '1' then redis.call('DEL', KEYS[1]) end\n"
    "return 1\n";

// Example: a presence {server 3, boot A} called with 3 and B is ended; with 3 and A, or with 4, it
// stays. A missing presence reads nil and gives 0.
const char* const kReleaseStale =
    "if redis.call('HGET', KEYS[1], 'server') == ARGV[1] and\n"
    "   redis.call('HGET', KEYS[1], 'boot') ~= ARGV[2] then\n"
    "  redis.call('DEL', KEYS[1])\n"
    "  return 1\n"
    "end\n"
    "return 0\n";

const char* const kReleaseOwn =
    "if redis.call('HGET', KEYS[1], 'server') == ARGV[1] and\n"
    "   redis.call('HGET', KEYS[1], 'boot') == ARGV[2] then\n"
    "  redis.call('DEL', KEYS[1])\n"
    "  return 1\n"
    "end\n"
    "return 0\n";

// A presence on the server named in ARGV[3] counts as offline, so the message is still stored.
// With limit 100, 100 entries give 'full' and 99 give an XADD.
const char* const kStore =
    "if redis.call('EXISTS', KEYS[1]) == 0 then return {'unknown'} end\n"
    "local at = redis.call('HGET', KEYS[2], 'server')\n"
    "if at and at ~= ARGV[3] then return {'online', at} end\n"
    "if redis.call('XLEN', KEYS[3]) >= tonumber(ARGV[1]) then return {'full'} end\n"
    "return {'stored', redis.call('XADD', KEYS[3], '*', 'e', ARGV[2])}\n";

// The seen lookup comes before the append, so a repeated id returns 2 and the stream grows once;
// both keys get the keep-for expiry.
const char* const kDeliverToClient =
    LOOK_REMEMBER_FUNCTION
    "if redis.call('EXISTS', KEYS[1]) == 0 then return 0 end\n"
    "if redis.call('ZSCORE', KEYS[3], ARGV[1]) then return 2 end\n"
    "redis.call('XADD', KEYS[2], 'MAXLEN', '~', ARGV[4], '*', 'e', ARGV[2])\n"
    "redis.call('PEXPIRE', KEYS[2], ARGV[5])\n"
    "remember(KEYS[3], ARGV[1], tonumber(ARGV[3]), tonumber(ARGV[5]), tonumber(ARGV[6]))\n"
    "return 1\n";

// Example of the helper: with now 10000 and keep-for 3000, scores below 7000 go; then, with limit
// 5 and 7 left, ranks 0 and 1, the oldest, go too.
const char* const kRemember =
    LOOK_REMEMBER_FUNCTION
    "remember(KEYS[1], ARGV[1], tonumber(ARGV[2]), tonumber(ARGV[3]), tonumber(ARGV[4]))\n"
    "return 1\n";

// Both commands run even for an unknown id, and the script still returns 1.
const char* const kAcknowledge =
    "redis.call('XACK', KEYS[1], ARGV[1], ARGV[2])\n"
    "redis.call('XDEL', KEYS[1], ARGV[2])\n"
    "return 1\n";

const char* const kTakeLease =
    "local holder = redis.call('GET', KEYS[1])\n"
    "if holder and holder ~= ARGV[1] then return 0 end\n"
    "redis.call('SET', KEYS[1], ARGV[1], 'PX', ARGV[2])\n"
    "return 1\n";

// A process whose lease expired and was taken cannot delete the new holder's lease.
const char* const kReleaseLease =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then\n"
    "  redis.call('DEL', KEYS[1])\n"
    "  return 1\n"
    "end\n"
    "return 0\n";

#undef LOOK_REMEMBER_FUNCTION

}  // namespace worldscripts
}  // namespace refhost
