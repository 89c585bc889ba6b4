// VIP level look, request half: message 1074 to the looked player, whose
// event handler answers the asker's client directly.
#include <string>

#include "CVarList.h"
#include "KernelText.h"
#include "LookProtocol.h"
#include "LookSystem.h"

int RequestLookVip(IKernel* kernel, const ObjectId& asker, const ObjectId& /*sender*/,
                   const IVarList& args) {
    try {
        const std::u16string lookedName = CopyWideText(args.GetWideStr(1));
        // No self-look test: asking for oneself sends the request to oneself.
        const std::u16string askerName = QueryPlayerName(kernel, asker);
        CVarList message;
        message.AddInt(look::kAskVip);
        message.AddWideStr(askerName.c_str());
        if (!SendToNamedPlayer(kernel, asker, lookedName.c_str(), message)) {
            CVarList info;
            info.AddWideStr(lookedName.c_str());
            kernel->SysInfo(asker, look::kSysInfoKind, look::kInfoVipUnreachable, info);
        }
    } catch (...) {
        // Nothing leaves the library; only running out of memory gets here.
    }
    return 1;
}
