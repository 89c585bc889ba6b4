// Charge item buff look: message 1055 to the looked player, 1056 back with
// its "ChargeItemBuff" text. Failures to deliver are not reported.
#include <string>

#include "CVarList.h"
#include "KernelText.h"
#include "LookProtocol.h"
#include "LookSystem.h"

void LookSystem::RequestLookBuff(IKernel* kernel, const ObjectId& asker, const char16_t* lookedName) {
    const std::u16string askerName = QueryPlayerName(kernel, asker);
    if (askerName == lookedName) {
        return;
    }
    CVarList message;
    message.AddInt(look::kAskBuff);
    message.AddWideStr(askerName.c_str());
    SendToNamedPlayer(kernel, asker, lookedName, message);
}

void LookSystem::AnswerLookBuff(IKernel* kernel, const ObjectId& looked, const char16_t* askerName) {
    CVarList message;
    message.AddInt(look::kAnswerBuff);
    message.AddWideStr(QueryPlayerName(kernel, looked).c_str());
    const std::string buff = CopyNarrowText(kernel->QueryAttrString(looked, "ChargeItemBuff"));
    message.AddString(buff.c_str());
    SendToNamedPlayer(kernel, looked, askerName, message);
}
