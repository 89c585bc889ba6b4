// Equipment look: message 135 to the looked player, 136 back with the
// snapshot and one description per worn item.
#include <string>

#include "CVarList.h"
#include "KernelText.h"
#include "LookProtocol.h"
#include "LookSystem.h"
#include "MessageText.h"

void LookSystem::RequestLookEquips(IKernel* kernel, const ObjectId& asker, const char16_t* lookedName) {
    const std::u16string askerName = QueryPlayerName(kernel, asker);
    if (askerName == lookedName) {
        return;  // looking at oneself shows nothing new
    }
    CVarList message;
    message.AddInt(look::kAskEquips);
    message.AddWideStr(askerName.c_str());
    if (!SendToNamedPlayer(kernel, asker, lookedName, message)) {
        CVarList args;
        args.AddWideStr(lookedName);
        g_sysInfoSystem->SendSysInfo(kernel, asker, look::kSysInfoKind, look::kInfoUnreachable, args);
    }
}

void LookSystem::AnswerLookEquips(IKernel* kernel, const ObjectId& looked, const char16_t* askerName) {
    CVarList message;
    message.AddInt(look::kAnswerEquips);
    message.AddWideStr(QueryPlayerName(kernel, looked).c_str());

    // A snapshot longer than the room leaves the text empty: an empty text goes out.
    std::string snapshot;
    BuildPlayerSnapshot(kernel, looked, snapshot, kTextBufferRoom);
    AddWideText(message, snapshot.c_str());

    const ObjectId equipBox = kernel->GetChild(looked, u"EquipBox");
    if (!kernel->Exists(equipBox)) {
        return;
    }
    // One buffer for all items; how it is filled is the item module's business.
    std::string description(kTextBufferRoom, '\0');
    ChildCursor cursor = 0;
    for (ObjectId item = kernel->GetFirstChild(equipBox, cursor); kernel->Exists(item);
         item = kernel->GetNextChild(equipBox, cursor)) {
        if (itemBaseModule->DescribeItem(kernel, item, description, true, true, false)) {
            AddWideText(message, description.c_str());
        }
    }
    SendToNamedPlayer(kernel, looked, askerName, message);
}
