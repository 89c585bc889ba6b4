// Prints what crosses between players and clients during a scenario run,
// the outcome of its checks and its summary: as readable text, or as one
// JSON object per line for tools.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Expectations.h"
#include "IVarList.h"
#include "host/Traffic.h"

// What one player's client received in the whole run.
struct ClientCount {
    std::u16string player;
    std::size_t messages = 0;
    std::size_t sysInfo = 0;
};

struct RunSummary {
    std::string scenario;  // the scenario file
    int steps = 0;
    std::size_t checks = 0;
    std::size_t failed = 0;
    std::optional<CheckResult> firstFailure;
    std::vector<ClientCount> clients;  // players whose client received anything
    bool showChecks = true;            // false: only what each client received (text)
};

class TrafficPrinter {
public:
    virtual ~TrafficPrinter() = default;

    // A numbered step of the demo begins.
    virtual void Step(int number, const std::string& title) = 0;
    // A player's client sends a custom message to its server.
    virtual void ClientRequest(const std::u16string& player, int server, const IVarList& message) = 0;
    // An entry of the world's traffic log, as it is logged.
    virtual void Traffic(const refhost::TrafficEntry& entry) = 0;
    // A fault injected into the world, in words ("route 2 refuses every send").
    virtual void Fault(const std::string& what) = 0;
    // The outcome of one expectation of the step.
    virtual void Check(const CheckResult& check) = 0;
    // The end of the run.
    virtual void Summary(const RunSummary& summary) = 0;
};

std::unique_ptr<TrafficPrinter> MakeTextPrinter(std::ostream& out);
std::unique_ptr<TrafficPrinter> MakeJsonPrinter(std::ostream& out);

// The role of entry index of message id, e.g. "asker" for entry 1 of 135,
// "snapshot" for entry 2 of 20500, "item 2" for entry 4 of 20500; "entry N"
// for entries the look service does not define.
std::string EntryLabel(int messageId, std::size_t index);

// An XML text (UTF-8) indented two spaces per level; the text unchanged when
// it does not parse.
std::string IndentXml(const std::string& xml);
