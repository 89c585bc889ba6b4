/*
 * Runs a Lua script by its SHA1. When no SHA is known yet, it loads the source first. When the
 * server answers NOSCRIPT, it loads the script again and retries once. Load is the only place sha_
 * is set.
 */
#include "host/redis/RedisScript.h"

namespace refhost {

RedisResult RedisScript::Load(RedisConnection& redis) {
    RedisResult loaded = redis.Command({"SCRIPT", "LOAD", source_});
    // sha_ changes only on a string reply. An error reply keeps the old SHA, and Run then returns
    // that reply to its caller.
    if (loaded && loaded.reply.type == RedisReply::Type::String) sha_ = loaded.reply.text;
    return loaded;
}

RedisResult RedisScript::RunLoaded(RedisConnection& redis, const std::vector<std::string>& keys,
                                   const std::vector<std::string>& args) const {
    std::vector<std::string> command;
    command.reserve(3 + keys.size() + args.size());
    command.push_back("EVALSHA");
    command.push_back(sha_);
    command.push_back(std::to_string(keys.size()));
    command.insert(command.end(), keys.begin(), keys.end());
    command.insert(command.end(), args.begin(), args.end());
    return redis.Command(command);
}

RedisResult RedisScript::Run(RedisConnection& redis, const std::vector<std::string>& keys,
                             const std::vector<std::string>& args) {
    if (sha_.empty()) {
        RedisResult loaded = Load(redis);
        if (!loaded || sha_.empty()) return loaded;
    }
    RedisResult result = RunLoaded(redis, keys, args);
    // Only an error reply starting with NOSCRIPT triggers a reload. The result of the second
    // EVALSHA is returned as it is, even when it fails again.
    if (result && result.reply.type == RedisReply::Type::Error && result.reply.text.rfind("NOSCRIPT", 0) == 0) {
        RedisResult loaded = Load(redis);
        if (!loaded || loaded.reply.type != RedisReply::Type::String) return loaded;
        result = RunLoaded(redis, keys, args);
    }
    return result;
}

}  // namespace refhost
