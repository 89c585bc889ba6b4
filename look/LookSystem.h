// The look module: one logic module, LookSystem, that lets a player inspect
// another player given by name (equipment and snapshot, one item, the charge
// item buff, the VIP level). It keeps no state between callbacks; every
// exchange is carried by the messages between the two players.
#pragma once

#include <cstddef>
#include <string>

#include "IKernel.h"
#include "IModule.h"
#include "IVarList.h"
#include "ObjectId.h"
#include "SiblingModules.h"

// Room of the narrow texts of an answer: the item module gets a string
// pre-filled with this many NULs, and a longer snapshot is not sent.
constexpr std::size_t kTextBufferRoom = 16384;

class LookSystem : public IModule {
public:
    LookSystem() = default;
    ~LookSystem() override = default;

    bool Init(IKernel* kernel) override;
    bool AfterInit(IKernel* kernel) override;
    bool Shut() override;

    // Equipment look: asker's side sends 135, looked player's side answers 136.
    void RequestLookEquips(IKernel* kernel, const ObjectId& asker, const char16_t* lookedName);
    void AnswerLookEquips(IKernel* kernel, const ObjectId& looked, const char16_t* askerName);

    // Item look by "WorldUID": 137 out, 138 (or "7921"/"7922") back.
    void RequestLookItem(IKernel* kernel, const ObjectId& asker, const char16_t* lookedName,
                         const char* itemId);
    void AnswerLookItem(IKernel* kernel, const ObjectId& looked, const char16_t* askerName,
                        const char* itemId);

    // Charge item buff look: 1055 out, 1056 back.
    void RequestLookBuff(IKernel* kernel, const ObjectId& asker, const char16_t* lookedName);
    void AnswerLookBuff(IKernel* kernel, const ObjectId& looked, const char16_t* askerName);

    IItemBaseSystem* itemBaseModule = nullptr;
    IContainerBaseSystem* containerBaseModule = nullptr;
};

// The library's single creator; constructing it puts it at the head of the list.
class LookSystemModuleCreator final : public IModuleCreator {
public:
    explicit LookSystemModuleCreator(IModuleCreator*& listHead);
    const char* GetName() const override;
    IModule* Create() override;
};

extern IModuleCreator* g_moduleCreators;
extern LookSystem* g_lookSystem;
extern ISysInfoSystem* g_sysInfoSystem;

// Delivers message to the player called targetName by the first route the
// kernel offers: a player of this server, a player online elsewhere, or a
// stored message for a player who has a record. True when that route sent it.
bool SendToNamedPlayer(IKernel* kernel, const ObjectId& sender, const char16_t* targetName,
                       const IVarList& message);

// Writes the compact XML snapshot of player (appearance, attributes, life
// skills, castle) into text when it is no longer than room characters; false
// and text untouched when it is longer.
bool BuildPlayerSnapshot(IKernel* kernel, const ObjectId& player, std::string& text, std::size_t room);

// Custom message 150538: asks the named player for the VIP level; "7910" to
// the asker when the player cannot be reached. Always returns 1.
int RequestLookVip(IKernel* kernel, const ObjectId& asker, const ObjectId& sender,
                   const IVarList& args);
