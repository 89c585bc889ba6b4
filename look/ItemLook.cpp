// Item look: message 137 with the item's "WorldUID" to the looked player,
// 138 back with the item's description, or "7921"/"7922" to the asker.
#include <cstdint>
#include <string>

#include "CVarList.h"
#include "KernelText.h"
#include "LookProtocol.h"
#include "LookSystem.h"
#include "ValueHolder.h"

namespace {
void SendInfoByName(IKernel* kernel, const char16_t* playerName, const char* textId,
                    const std::u16string& argument) {
    CVarList args;
    args.AddWideStr(argument.c_str());
    kernel->SysInfoByName(playerName, look::kSysInfoKind, textId, args);
}
}  // namespace

void LookSystem::RequestLookItem(IKernel* kernel, const ObjectId& asker, const char16_t* lookedName,
                                 const char* itemId) {
    // No self-look test: one's own item is looked at like anybody's.
    const std::u16string askerName = QueryPlayerName(kernel, asker);
    CVarList message;
    message.AddInt(look::kAskItem);
    message.AddWideStr(askerName.c_str());
    message.AddString(itemId);
    if (!SendToNamedPlayer(kernel, asker, lookedName, message)) {
        CVarList args;
        args.AddWideStr(lookedName);
        g_sysInfoSystem->SendSysInfo(kernel, asker, look::kSysInfoKind, look::kInfoUnreachable, args);
    }
}

void LookSystem::AnswerLookItem(IKernel* kernel, const ObjectId& looked, const char16_t* askerName,
                                const char* itemId) {
    const std::u16string lookedName = QueryPlayerName(kernel, looked);

    // The search value: kind 0 with the id as a text buffer.
    ValueHolder worldUid(static_cast<std::uint16_t>(0));
    worldUid.SetString(itemId);

    // The tool box first; an id found there wins over the equipment.
    ObjectId item = containerBaseModule->FindChildByProperty(
        kernel, kernel->GetChild(looked, u"ToolBox"), "WorldUID", worldUid, "==");
    if (!kernel->Exists(item)) {
        item = containerBaseModule->FindChildByProperty(
            kernel, kernel->GetChild(looked, u"EquipBox"), "WorldUID", worldUid, "==");
    }
    if (!kernel->Exists(item)) {
        SendInfoByName(kernel, askerName, look::kInfoItemNotFound, lookedName);
        return;
    }

    std::string description(kTextBufferRoom, '\0');
    if (!itemBaseModule->DescribeItem(kernel, item, description, true, true, false)) {
        SendInfoByName(kernel, askerName, look::kInfoItemNotDescribed, lookedName);
        return;
    }
    // The text travels narrow, exactly as described: the asker's side hands
    // it to the client as a narrow string.
    CVarList message;
    message.AddInt(look::kAnswerItem);
    message.AddWideStr(lookedName.c_str());
    message.AddString(description.c_str());
    message.AddInt(0);
    SendToNamedPlayer(kernel, looked, askerName, message);
}
