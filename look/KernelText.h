// Owned copies of texts the kernel hands out. A kernel text stays valid only
// until the next kernel call, and a host that misbehaves may hand out null.
#pragma once

#include <string>

#include "IKernel.h"
#include "ObjectId.h"

inline std::u16string CopyWideText(const char16_t* text) {
    return text != nullptr ? std::u16string(text) : std::u16string();
}

inline std::string CopyNarrowText(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

// The wide-string property "Name" of a player.
inline std::u16string QueryPlayerName(IKernel* kernel, const ObjectId& player) {
    return CopyWideText(kernel->QueryAttrWideStr(player, "Name"));
}
