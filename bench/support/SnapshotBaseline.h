// The looked player every snapshot benchmark uses, and the baseline they are
// measured against: TinyXML building and printing that player's snapshot
// element tree from constants. A benchmark's looked player reads each
// property as given here, so that its printed snapshot is byte for byte the
// baseline's and the two measure the same document.
#pragma once

#include <string>

namespace bench {

// "Azure Dragon Fort", with characters XML escapes.
extern const char16_t kSnapshotCastleName[];
// Every float property ("Str", "Dex", ...) reads as this.
constexpr float kSnapshotFloatValue = 86.75f;
// The player has two life skills; the third slot prints empty.
constexpr int kSnapshotLifeSkills = 2;

// Every int property reads as a number made from its name: distinct values
// of a few digits. Life skills read "LifeSkillType" and "Level" with it too.
int SnapshotIntValue(const char* name);

// The properties the snapshot reads from the player, in the order it reads
// them: ints (castle ones included, "CurCastleStatusId" for "CastleJob") and
// floats. Null-terminated arrays.
extern const char* const kSnapshotIntProperties[];
extern const char* const kSnapshotFloatProperties[];

// The baseline: builds the snapshot's tree from constants and prints it
// compactly, as the look module's snapshot does.
std::string PrintBaselineTree();

}  // namespace bench
