// The host's 8-byte identifier of a game object.
#pragma once

#include <cstdint>
#include <cstring>

struct ObjectId {
    std::uint32_t ident = 0;   // first half
    std::uint32_t serial = 0;  // second half

    ObjectId() = default;
    constexpr ObjectId(std::uint32_t first, std::uint32_t second) : ident(first), serial(second) {}

    bool IsNull() const { return ident == 0 && serial == 0; }

    // All 8 bytes at once, as one 64-bit word.
    std::uint64_t AsUint64() const {
        std::uint64_t v;
        std::memcpy(&v, this, sizeof v);
        return v;
    }
};

static_assert(sizeof(ObjectId) == 8, "ObjectId must be 8 bytes");

inline bool operator==(const ObjectId& a, const ObjectId& b) { return a.AsUint64() == b.AsUint64(); }
inline bool operator!=(const ObjectId& a, const ObjectId& b) { return a.AsUint64() != b.AsUint64(); }
