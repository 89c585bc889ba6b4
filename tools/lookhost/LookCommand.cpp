/*
 * Parses the look command line, builds the client request list, sends it through a
 * RedisPlayerClient as the asking player, then prints the request and the one answer that arrives
 * for its request id. Every option check runs before Redis is contacted, so a usage error never
 * reaches Redis. The printer is made only after a successful send, so a failed send writes nothing
 * to `out`. The answer's envelope is recast as a TrafficEntry so the same text or JSON printers
 * used for other traffic show it.
 */
#include "LookCommand.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "CVarList.h"
#include "CommandLine.h"
#include "RedisAddress.h"
#include "TextConversion.h"
#include "TrafficPrinter.h"
#include "host/redis/RedisPlayerClient.h"
#include "look/LookProtocol.h"

using namespace refhost;

namespace {

const char kLookUsage[] =
    "usage: lookhost look --from NAME --at NAME [--item ID | --buff | --vip] --redis HOST:PORT\n"
    "                     [--json] [--timeout SECONDS] [--prefix PREFIX]\n"
    "\n"
    "Asks one look in a running world of server processes (lookhost world,\n"
    "lookhost serve), as the client of the player --from would: the request\n"
    "goes to the server where that player is online, through its inbox in\n"
    "Redis, and the answer is read from the player's client stream, which\n"
    "every server writes to. Prints the request and what the client\n"
    "received for it: the look's client message, or system information\n"
    "(\"7920\" the player cannot be reached, \"7921\" no such item, ...).\n"
    "\n"
    "  (no kind)    the equipment look (20010)\n"
    "  --item ID    one item by its WorldUID (20011)\n"
    "  --buff       the charge item buff (150527); it has no answer when the\n"
    "               player cannot be reached\n"
    "  --vip        the VIP level (150538)\n"
    "  --json       print JSON lines ({\"event\": \"request\" | \"client\" |\n"
    "               \"sysinfo\", ...}) as lookhost demo --json does\n"
    "  --timeout S  how long to wait for the answer (default 10)\n"
    "  --prefix P   the world's key prefix (default look)\n"
    "\n"
    "exit status: 0 an answer arrived, 3 none within the timeout, 1 the\n"
    "asking player is not online or Redis cannot be reached, 2 usage error.\n";

// Every usage error of this command goes through the shared CommandUsageError under the name
// "look", and its return value is the exit status RunLookCommand returns.
int UsageError(std::ostream& err, const std::string& message) {
    return CommandUsageError(err, "look", message);
}

}  // namespace

int RunLookCommand(int argc, char** argv, std::ostream& out, std::ostream& err) {
    std::string from, at, redisText, item, prefix = "look";
    // A kind flag overwrites `kind`, and `kinds` counts how many were given, so that two kinds are
    // refused after the loop rather than the last one silently winning; "--buff --buff" also
    // counts 2 and is refused.
    int kind = look::kClientLookEquips;
    int kinds = 0;
    bool json = false;
    long timeoutSeconds = 10;
    // argv[0] is the program and argv[1] is "look", so options start at index 2.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            out << kLookUsage;
            return 0;
        }
        if (arg == "--json") {
            json = true;
            continue;
        }
        // Flags that take no value are handled before the value check below.
        if (arg == "--buff" || arg == "--vip") {
            kind = arg == "--buff" ? look::kClientLookBuff : look::kClientLookVip;
            ++kinds;
            continue;
        }
        // Every other option takes the next argument as its value, and `i` is advanced past it so
        // the value is never read as an option; because this check comes first, an unknown option
        // given last is reported as needing a value rather than as unknown.
        if (i + 1 >= argc) return UsageError(err, arg + " needs a value");
        const std::string value = argv[++i];
        if (arg == "--from") {
            from = value;
        } else if (arg == "--at") {
            at = value;
        } else if (arg == "--item") {
            item = value;
            kind = look::kClientLookItem;
            ++kinds;
        } else if (arg == "--redis") {
            redisText = value;
        } else if (arg == "--prefix") {
            prefix = value;
        } else if (arg == "--timeout") {
            // The empty and all-digit checks keep std::stol from throwing, and at most five digits
            // keeps it from overflowing, capping the wait at 99999 seconds; "0" fails the last
            // test.
            if (value.empty() || value.size() > 5 || value.find_first_not_of("0123456789") != std::string::npos ||
                std::stol(value) < 1) {
                return UsageError(err, "--timeout needs a whole number of seconds from 1");
            }
            timeoutSeconds = std::stol(value);
        } else {
            return UsageError(err, "unknown option '" + arg + "'");
        }
    }
    if (from.empty() || at.empty()) return UsageError(err, "--from and --at name the players");
    if (redisText.empty()) return UsageError(err, "--redis is required");
    if (kinds > 1) return UsageError(err, "--item, --buff and --vip ask different looks: give one");
    RedisAddress address;
    std::string error;
    // The prefix is checked only when the address parses, since || stops early, so `error` always
    // holds the message of the check that failed.
    if (!ParseRedisAddress(redisText, address, error) || !WorldKeys::IsValidPrefix(prefix, error)) {
        return UsageError(err, error);
    }

    RedisOptions options;
    options.host = address.host;
    options.port = address.port;
    // This bounds each Redis command; the wait for the answer is the separate --timeout.
    options.commandTimeout = std::chrono::milliseconds(5000);
    const std::u16string asker = Utf8ToWideText(from.c_str());
    RedisPlayerClient client(options, prefix, asker);
    CVarList request;
    // The request list is the look kind, then the looked-at name as wide text, then, for an item
    // look only, the item id as the narrow text given on the command line.
    request.AddInt(kind);
    request.AddWideStr(Utf8ToWideText(at.c_str()).c_str());
    if (kind == look::kClientLookItem) request.AddString(item.c_str());

    std::string requestId;
    int server = 0;
    // Send fills in the request id to wait on and the server the asker is on; a failure exits 1.
    if (!client.Send(request, requestId, error, &server)) {
        err << "lookhost look: " << from << "'s client cannot send: " << error << "\n";
        return 1;
    }
    std::unique_ptr<TrafficPrinter> printer = json ? MakeJsonPrinter(out) : MakeTextPrinter(out);
    // The request is printed and flushed before the wait, so it shows even when the wait then
    // times out.
    printer->ClientRequest(asker, server, request);
    out.flush();
    const std::optional<ClientDelivery> answer =
        client.WaitForAnswer(requestId, std::chrono::seconds(timeoutSeconds), error);
    if (!answer) {
        err << "lookhost look: " << error << " for " << from << "'s request " << requestId << "\n";
        // A timeout is told apart from other failures by the error text: rfind at position 0 is a
        // prefix test for "no answer", giving 3, and anything else gives 1.
        return error.rfind("no answer", 0) == 0 ? 3 : 1;
    }
    TrafficEntry entry;
    // Any envelope kind other than SystemInfo is shown as a client message; the entry is addressed
    // to the asker on the server Send reported.
    entry.kind = answer->envelope.kind == EnvelopeKind::SystemInfo ? TrafficKind::SystemInfo : TrafficKind::ClientMessage;
    entry.toName = asker;
    entry.toServer = server;
    entry.list = answer->envelope.list;
    entry.infoKind = answer->envelope.infoKind;
    entry.textId = answer->envelope.textId;
    printer->Traffic(entry);
    return 0;
}
