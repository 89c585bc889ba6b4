// Delivery of a player message to a player known only by name.
#include <string>

#include "CVarList.h"
#include "KernelText.h"
#include "LookSystem.h"

bool SendToNamedPlayer(IKernel* kernel, const ObjectId& sender, const char16_t* targetName,
                       const IVarList& message) {
    // Route 1: the target is a player of this server.
    const ObjectId target = kernel->FindPlayer(targetName);
    if (kernel->Exists(target)) {
        // A sender that has gone (logged out meanwhile) cannot send; the
        // target then stands in as the sender.
        const ObjectId from = kernel->Exists(sender) ? sender : target;
        return kernel->SendCustomMessage(from, target, message) != 0;
    }

    // Route 2: the target is online on another server.
    if (kernel->QueryRemotePlayer(targetName) > 0) {
        return kernel->SendCustomMessageByName(targetName, message) != 0;
    }

    // Route 3: the target is offline; store the message with the player's record.
    std::u16string senderName;
    if (kernel->Exists(sender)) {
        senderName = QueryPlayerName(kernel, sender);
    }
    CVarList records;
    if (kernel->QueryPlayerRecord(targetName, records) <= 0) {
        return false;
    }
    const ObjectId record = records.GetObject(0);
    const NameValue senderValue = kernel->MakeNameValue(senderName.c_str());
    if (kernel->CheckPlayerRecord(targetName, record) <= 0) {
        return false;
    }
    return kernel->SendStoredMessage(targetName, record, senderName.c_str(), senderValue, message);
}
