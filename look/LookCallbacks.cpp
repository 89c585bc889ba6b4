// Every entry point of the look service as the host sees it: the
// registrations, the adapters that unpack messages, the handlers that
// forward answers to the asker's client, and the two script test functions.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CVarList.h"
#include "KernelText.h"
#include "LookProtocol.h"
#include "LookSystem.h"
#include "ScriptContext.h"

namespace {

// Passed unchanged with every registration in AfterInit, client messages and player events alike.
constexpr int kCallbackFlags = 3;
// The class whose events receive every Source::PlayerEvent entry of kRegistrations.
constexpr const char* kPlayerClass = "player";

// Nothing may be thrown back into the host; only running out of memory can
// throw here, and the call then ends as a handled one.
template <typename Body>
int RunGuarded(int resultOnFailure, Body&& body) {
    // A normal run passes the lambda's own result through; any exception becomes resultOnFailure,
    // and every caller here passes 1, so the host sees 1 either way.
    try {
        return body();
    } catch (...) {
        return resultOnFailure;
    }
}

// --- adapters: unpack the list, call the look operation

int OnLookEquipsRequest(IKernel* kernel, const ObjectId& self, const ObjectId&, const IVarList& args) {
    // Here self is the asker, and index 1 of the client's message is the name of the player to
    // look at.
    return RunGuarded(1, [&] {
        g_lookSystem->RequestLookEquips(kernel, self, args.GetWideStr(1));
        return 1;
    });
}

// Runs at the looked player, so self is the looked player; index 1 is the asker's name that
// RequestLookEquips put right after the 135 id.
int OnLookEquipsAsked(IKernel* kernel, const ObjectId& self, const ObjectId&, const IVarList& args) {
    return RunGuarded(1, [&] {
        g_lookSystem->AnswerLookEquips(kernel, self, args.GetWideStr(1));
        return 1;
    });
}

// Index 1 is the looked player's name and index 2 the item's WorldUID text, which AnswerLookItem
// later searches for in the tool box and then the equipment.
int OnLookItemRequest(IKernel* kernel, const ObjectId& self, const ObjectId&, const IVarList& args) {
    return RunGuarded(1, [&] {
        g_lookSystem->RequestLookItem(kernel, self, args.GetWideStr(1), args.GetString(2));
        return 1;
    });
}

// At the looked player: index 1 is the asker's name and index 2 the item id that RequestLookItem
// added after it.
int OnLookItemAsked(IKernel* kernel, const ObjectId& self, const ObjectId&, const IVarList& args) {
    return RunGuarded(1, [&] {
        g_lookSystem->AnswerLookItem(kernel, self, args.GetWideStr(1), args.GetString(2));
        return 1;
    });
}

// Same shape as the equipment request: index 1 is the looked player's name.
int OnLookBuffRequest(IKernel* kernel, const ObjectId& self, const ObjectId&, const IVarList& args) {
    return RunGuarded(1, [&] {
        g_lookSystem->RequestLookBuff(kernel, self, args.GetWideStr(1));
        return 1;
    });
}

// At the looked player, index 1 is the asker's name that RequestLookBuff sent after the 1055 id.
int OnLookBuffAsked(IKernel* kernel, const ObjectId& self, const ObjectId&, const IVarList& args) {
    return RunGuarded(1, [&] {
        g_lookSystem->AnswerLookBuff(kernel, self, args.GetWideStr(1));
        return 1;
    });
}

// --- answers arriving at the asker: forward to the asker's client

// 136 -> 20500: name, snapshot, then the item descriptions as they came.
int OnLookEquipsAnswered(IKernel* kernel, const ObjectId& self, const ObjectId&, const IVarList& args) {
    return RunGuarded(1, [&] {
        CVarList message;
        message.AddInt(look::kClientShowEquips);
        message.AddWideStr(args.GetWideStr(1));
        message.AddWideStr(args.GetWideStr(2));
        // Entries from index 3 on are the descriptions AnswerLookEquips added, one per item that
        // DescribeItem accepted. With count 3 (no description) nothing is appended; with count 5,
        // indexes 3 and 4 are copied.
        const std::size_t count = args.GetCount();
        if (count > 3) {
            message.AppendRange(args, 3, count - 3);
        }
        kernel->SendToClient(self, self, message);
        return 1;
    });
}

// 138 -> 20501 (mode 0) or 20502 (mode 1): name and the narrow item text.
// Any other mode still reaches the client, as an empty message.
int OnLookItemAnswered(IKernel* kernel, const ObjectId& self, const ObjectId&, const IVarList& args) {
    return RunGuarded(1, [&] {
        // Index 3 is the trailing int that AnswerLookItem writes, and that code always writes 0,
        // so 20501 is the id its answers reach.
        const std::int32_t mode = args.GetInt(3);
        CVarList message;
        if (mode == 0 || mode == 1) {
            message.AddInt(mode == 0 ? look::kClientShowItem : look::kClientShowItemMode1);
            message.AddWideStr(args.GetWideStr(1));
            message.AddString(args.GetString(2));
        }
        kernel->SendToClient(self, self, message);
        return 1;
    });
}

// 1056 -> 101184: the name, then the whole answer, its id included.
int OnLookBuffAnswered(IKernel* kernel, const ObjectId& self, const ObjectId&, const IVarList& args) {
    return RunGuarded(1, [&] {
        CVarList message;
        message.AddInt(look::kClientShowBuff);
        message.AddWideStr(args.GetWideStr(1));
        // AppendList copies the answer from index 0, so the client gets [101184, name, 1056, name,
        // buff text]: the name appears twice.
        message.AppendList(args);
        kernel->SendToClient(self, self, message);
        return 1;
    });
}

// 1074 at the looked player: its "VIPLevel" straight to the asker's client.
int OnLookVipAsked(IKernel* kernel, const ObjectId& self, const ObjectId&, const IVarList& args) {
    return RunGuarded(1, [&] {
        // A self that no longer exists sends nothing, yet the call still counts as handled.
        if (!kernel->Exists(self)) {
            return 1;
        }
        const char16_t* askerName = args.GetWideStr(1);
        CVarList message;
        message.AddInt(look::kClientShowVip);
        message.AddInt(kernel->QueryAttrInt(self, "VIPLevel"));
        // The asker is known here only by the name in index 1, so the message goes by name with an
        // empty object id.
        kernel->SendToClientByName(askerName, ObjectId(), message);
        return 1;
    });
}

// --- script test functions

int ScriptLookEquips(ScriptContext* context) {
    IKernel* kernel = context->GetKernel();
    return RunGuarded(1, [&] {
        // Exactly two arguments: the asking player object and the looked name. Every argument
        // error returns 1 after raising a script error, and success returns 0.
        if (kernel->GetScriptArgCount(context) != 2) {
            kernel->RaiseScriptError(context, "qv_test_lookequips argument number error");
            return 1;
        }
        if (!kernel->IsScriptArgObject(context, 1)) {
            kernel->RaiseScriptError(context, "qv_test_lookequips argument 1 not object");
            return 1;
        }
        if (!kernel->IsScriptArgWideStr(context, 2)) {
            kernel->RaiseScriptError(context, "qv_test_lookequips argument 2 not wide string");
            return 1;
        }
        const ObjectId player = kernel->GetScriptArgObject(context, 1);
        // Copied: a kernel text lasts only until the next kernel call.
        const std::u16string looked = CopyWideText(kernel->GetScriptArgWideStr(context, 2));
        // Runs the same path as a client request, so the unreachable-player system information
        // still goes to the player object given.
        g_lookSystem->RequestLookEquips(kernel, player, looked.c_str());
        return 0;
    });
}

int ScriptLookItem(ScriptContext* context) {
    IKernel* kernel = context->GetKernel();
    return RunGuarded(1, [&] {
        if (kernel->GetScriptArgCount(context) != 3) {
            kernel->RaiseScriptError(context, "qv_test_lookitem argument number error");
            return 1;
        }
        if (!kernel->IsScriptArgObject(context, 1)) {
            kernel->RaiseScriptError(context, "qv_test_lookitem argument 1 not object");
            return 1;
        }
        if (!kernel->IsScriptArgWideStr(context, 2)) {
            kernel->RaiseScriptError(context, "qv_test_lookitem argument 2 not wide string");
            return 1;
        }
        if (!kernel->IsScriptArgString(context, 3)) {
            kernel->RaiseScriptError(context, "qv_test_lookitem argument 3 not string");
            return 1;
        }
        const ObjectId player = kernel->GetScriptArgObject(context, 1);
        // Both texts are copied before the next kernel call, for the same reason as in
        // ScriptLookEquips.
        const std::u16string looked = CopyWideText(kernel->GetScriptArgWideStr(context, 2));
        const std::string itemId = CopyNarrowText(kernel->GetScriptArgString(context, 3));
        g_lookSystem->RequestLookItem(kernel, player, looked.c_str(), itemId.c_str());
        return 0;
    });
}

// --- registration

enum class Source { ClientMessage, PlayerEvent };

// One callback to register: which kernel hook to use, the message or event id, and its handler.
struct Registration {
    Source source;
    int id;
    MessageHandler handler;
};

// In registration order.
constexpr Registration kRegistrations[] = {
    {Source::ClientMessage, look::kClientLookEquips, OnLookEquipsRequest},
    {Source::PlayerEvent, look::kAnswerEquips, OnLookEquipsAnswered},
    {Source::PlayerEvent, look::kAskItem, OnLookItemAsked},
    {Source::ClientMessage, look::kClientLookItem, OnLookItemRequest},
    {Source::PlayerEvent, look::kAskEquips, OnLookEquipsAsked},
    {Source::PlayerEvent, look::kAnswerItem, OnLookItemAnswered},
    {Source::ClientMessage, look::kClientLookBuff, OnLookBuffRequest},
    {Source::ClientMessage, look::kClientLookVip, RequestLookVip},
    {Source::PlayerEvent, look::kAnswerBuff, OnLookBuffAnswered},
    {Source::PlayerEvent, look::kAskBuff, OnLookBuffAsked},
    {Source::PlayerEvent, look::kAskVip, OnLookVipAsked},
};

}  // namespace

// Registers each table entry in order, client messages as custom-message callbacks and the rest as
// events of the player class, then adds the two script functions. It returns true whatever the
// kernel calls do.
bool LookSystem::AfterInit(IKernel* kernel) {
    for (const Registration& entry : kRegistrations) {
        if (entry.source == Source::ClientMessage) {
            kernel->AddCustomMsgCallback(entry.id, entry.handler, kCallbackFlags);
        } else {
            kernel->AddClassEventCallback(kPlayerClass, entry.id, entry.handler, kCallbackFlags);
        }
    }
    kernel->AddScriptFunction("qv_test_lookequips", ScriptLookEquips);
    kernel->AddScriptFunction("qv_test_lookitem", ScriptLookItem);
    return true;
}
