/*
 * Turns LocalRedisServer's success flag and error text into gtest assertion results, with the
 * error text as the failure message.
 */
#include "RedisServer.h"

namespace testsupport {

::testing::AssertionResult RedisServer::Start() {
    std::string error;
    if (server_.Start(error)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << error;
}

::testing::AssertionResult RedisServer::Restart() {
    std::string error;
    if (server_.Restart(error)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << error;
}

}  // namespace testsupport
