// Delivery by name: which kernel operations are asked, in which order, with
// what, and how each route's answer decides the result. Driven through the
// VIP level request, whose failure is visible as "7910".
#include <gtest/gtest.h>

#include <ostream>

#include "LookModuleHarness.h"

namespace {

// IdText renders these as "1.1", "2.2" and "9.9". A missing target shows as "0.0".
const ObjectId kAsker(1, 1);
const ObjectId kTarget(2, 2);
const ObjectId kRecord(9, 9);

// Each field scripts one answer of the fake kernel. With the defaults the target is not local, the
// sender exists, every send and check succeeds, the remote query returns 0 and there are no
// records.
struct RouteScript {
    bool targetHere = false;
    bool senderExists = true;
    int sendResult = 1;
    int remote = 0;
    int byNameResult = 1;
    int records = 0;
    bool recordIsObject = true;
    int check = 1;
    bool stored = true;
};

// Joins the tagged entries with commas and puts no comma before the first. For example, 1074 and
// wide Alice become "i:1074,w:Alice".
std::string Joined(const IVarList& list) {
    std::string out;
    for (const std::string& e : Entries(list)) {
        out += (out.empty() ? "" : ",") + e;
    }
    return out;
}

// Every override first logs its call with its arguments, then returns what the script says. calls
// therefore holds the exact order in which the module asked the kernel.
class DeliveryKernel : public HarnessKernel {
public:
    RouteScript script;
    std::vector<std::string> calls;

    // Returns kTarget only when targetHere is set. Otherwise it returns the null id, which the
    // next Exists call logs as "0.0".
    ObjectId FindPlayer(const char16_t* name) override {
        calls.push_back("FindPlayer " + Utf8(name));
        return script.targetHere ? kTarget : ObjectId();
    }
    bool Exists(const ObjectId& id) override {
        calls.push_back("Exists " + IdText(id));
        if (id == kTarget) return script.targetHere;
        if (id == kAsker) return script.senderExists;
        return false;
    }
    int SendCustomMessage(const ObjectId& from, const ObjectId& to, const IVarList& m) override {
        calls.push_back("SendCustomMessage " + IdText(from) + ">" + IdText(to) + " " + Joined(m));
        return script.sendResult;
    }
    int QueryRemotePlayer(const char16_t* name) override {
        calls.push_back("QueryRemotePlayer " + Utf8(name));
        return script.remote;
    }
    int SendCustomMessageByName(const char16_t* name, const IVarList& m) override {
        calls.push_back("SendCustomMessageByName " + Utf8(name) + " " + Joined(m));
        return script.byNameResult;
    }
    const char16_t* QueryAttrWideStr(const ObjectId& id, const char* name) override {
        calls.push_back("QueryAttrWideStr " + IdText(id) + " " + name);
        return id == kAsker ? u"Alice" : u"";
    }
    // "given" logs how many entries the result list already held, and the routes expect 0. A
    // single record entry is added for any positive count, and the count itself is returned.
    int QueryPlayerRecord(const char16_t* name, IVarList& result) override {
        calls.push_back("QueryPlayerRecord " + Utf8(name) + " given " + std::to_string(result.GetCount()));
        if (script.records > 0) {
            if (script.recordIsObject) {
                result.AddObject(kRecord);
            } else {
                result.AddInt(99);
            }
        }
        return script.records;
    }
    // The fixed 77 lets the stored-message call be matched exactly.
    NameValue MakeNameValue(const char16_t* name) override {
        calls.push_back("MakeNameValue '" + Utf8(name) + "'");
        return 77;
    }
    int CheckPlayerRecord(const char16_t* name, const ObjectId& record) override {
        calls.push_back("CheckPlayerRecord " + Utf8(name) + " " + IdText(record));
        return script.check;
    }
    bool SendStoredMessage(const char16_t* name, const ObjectId& record, const char16_t* sender,
                           const NameValue& value, const IVarList& m) override {
        calls.push_back("SendStoredMessage " + Utf8(name) + " " + IdText(record) + " '" + Utf8(sender) +
                        "' " + std::to_string(value) + " " + Joined(m));
        return script.stored;
    }
    bool SysInfo(const ObjectId& player, int kind, const char* textId, const IVarList& args) override {
        calls.push_back("SysInfo " + IdText(player) + " " + std::to_string(kind) + " " + textId + " " +
                        Joined(args));
        return true;
    }
};

struct RouteCase {
    const char* name;
    RouteScript script;
    std::vector<std::string> calls;
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

// Starts from the RouteScript defaults and applies only the changes a case makes.
RouteScript Script(std::function<void(RouteScript&)> edit) {
    RouteScript s;
    edit(s);
    return s;
}

// Call strings shared by several routes. kMessage shows that the delivered message carries 1074
// and the asker's name, not the client request id 150538.
const char* const kAskName = "QueryAttrWideStr 1.1 Name";
const char* const kFind = "FindPlayer Bob";
const char* const kNotHere = "Exists 0.0";
const char* const kRemote = "QueryRemotePlayer Bob";
const char* const kMessage = "i:1074,w:Alice";
// The failure report: system information to the asker with 7910 and the target's name.
const char* const kUnreachable = "SysInfo 1.1 2 7910 w:Bob";

// Every route first reads the asker's name, then looks Bob up locally. If Bob is local, the send
// goes from the asker, or from Bob himself when the asker is gone, and a refusal goes straight to
// 7910. A remote result of 1 or 3 sends by name. A result of 0 or -1 falls to records. For
// records, the asker's name is read again only if the asker exists, otherwise it is empty. The
// first record entry is checked and then used for the stored send, reading as 0.0 if it is not an
// object. Two records still give one send.
const RouteCase kRouteCases[] = {
    {"LocalTarget", Script([](RouteScript& s) { s.targetHere = true; }),
     {kAskName, kFind, "Exists 2.2", "Exists 1.1", std::string("SendCustomMessage 1.1>2.2 ") + kMessage}},
    {"LocalTargetSenderGone", Script([](RouteScript& s) { s.targetHere = true; s.senderExists = false; }),
     {kAskName, kFind, "Exists 2.2", "Exists 1.1", std::string("SendCustomMessage 2.2>2.2 ") + kMessage}},
    {"LocalSendRefusedTriesNoOtherRoute", Script([](RouteScript& s) { s.targetHere = true; s.sendResult = 0; }),
     {kAskName, kFind, "Exists 2.2", "Exists 1.1", std::string("SendCustomMessage 1.1>2.2 ") + kMessage,
      kUnreachable}},
    {"RemoteTarget", Script([](RouteScript& s) { s.remote = 1; }),
     {kAskName, kFind, kNotHere, kRemote, std::string("SendCustomMessageByName Bob ") + kMessage}},
    {"RemoteSendRefused", Script([](RouteScript& s) { s.remote = 3; s.byNameResult = 0; }),
     {kAskName, kFind, kNotHere, kRemote, std::string("SendCustomMessageByName Bob ") + kMessage, kUnreachable}},
    {"NegativeRemoteFallsToRecordsWithoutRecord", Script([](RouteScript& s) { s.remote = -1; }),
     {kAskName, kFind, kNotHere, kRemote, "Exists 1.1", kAskName, "QueryPlayerRecord Bob given 0", kUnreachable}},
    {"StoredMessage", Script([](RouteScript& s) { s.records = 1; }),
     {kAskName, kFind, kNotHere, kRemote, "Exists 1.1", kAskName, "QueryPlayerRecord Bob given 0",
      "MakeNameValue 'Alice'", "CheckPlayerRecord Bob 9.9",
      std::string("SendStoredMessage Bob 9.9 'Alice' 77 ") + kMessage}},
    {"StoredMessageSenderGone", Script([](RouteScript& s) { s.records = 2; s.senderExists = false; }),
     {kAskName, kFind, kNotHere, kRemote, "Exists 1.1", "QueryPlayerRecord Bob given 0", "MakeNameValue ''",
      "CheckPlayerRecord Bob 9.9", std::string("SendStoredMessage Bob 9.9 '' 77 ") + kMessage}},
    {"RecordEntryNotAnObjectReadsAsNullId", Script([](RouteScript& s) { s.records = 1; s.recordIsObject = false; }),
     {kAskName, kFind, kNotHere, kRemote, "Exists 1.1", kAskName, "QueryPlayerRecord Bob given 0",
      "MakeNameValue 'Alice'", "CheckPlayerRecord Bob 0.0",
      std::string("SendStoredMessage Bob 0.0 'Alice' 77 ") + kMessage}},
    {"RecordCheckRefused", Script([](RouteScript& s) { s.records = 1; s.check = 0; }),
     {kAskName, kFind, kNotHere, kRemote, "Exists 1.1", kAskName, "QueryPlayerRecord Bob given 0",
      "MakeNameValue 'Alice'", "CheckPlayerRecord Bob 9.9", kUnreachable}},
    {"StoredSendRefused", Script([](RouteScript& s) { s.records = 1; s.stored = false; }),
     {kAskName, kFind, kNotHere, kRemote, "Exists 1.1", kAskName, "QueryPlayerRecord Bob given 0",
      "MakeNameValue 'Alice'", "CheckPlayerRecord Bob 9.9",
      std::string("SendStoredMessage Bob 9.9 'Alice' 77 ") + kMessage, kUnreachable}},
};

class DeliveryRouteTest : public LoadedLookSystem<DeliveryKernel>,
                          public ::testing::WithParamInterface<RouteCase> {};

// The request is the VIP client message with Bob's wide name. calls is cleared so that only the
// calls made by Fire are compared. Fire reports 1 on the failing routes too.
TEST_P(DeliveryRouteTest, AsksTheKernelInRouteOrder) {
    kernel.script = GetParam().script;
    CVarList request;
    request.AddInt(150538);
    request.AddWideStr(u"Bob");
    kernel.calls.clear();

    EXPECT_EQ(Fire("message 150538", kAsker, request), 1);
    EXPECT_EQ(kernel.calls, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(Routes, DeliveryRouteTest, ::testing::ValuesIn(kRouteCases),
                         [](const ::testing::TestParamInfo<RouteCase>& info) { return info.param.name; });

}  // namespace
