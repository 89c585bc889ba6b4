/*
 * Stores a game object's typed values and records. ValueTable keeps its entries in a vector in
 * declaration order and finds them through an open-addressing slot array hashed from the raw name
 * bytes. Record holds rows of typed cells shaped by its RecordShape, and RecordTable finds records
 * by a linear name search. Pointers returned by any Find point into a vector, so a later Add may
 * move what they point at.
 */
#include "host/GameObject.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace refhost {

bool IsSaveKind(int kind) { return kind >= kSaveNone && kind <= kSaveAsXml; }

namespace {

// The n bytes at p (1 to 8) as one number, read in at most two loads: a
// word assembled byte by byte in memory would stall the load that reads it.
std::uint64_t TailWord(const char* p, std::size_t n) {
    // From 4 to 8 bytes, the first four and the last four bytes are loaded. For 5 bytes, low holds
    // bytes 0 to 3 and high holds bytes 1 to 4, so every byte reaches the word.
    if (n >= 4) {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + n - 4, 4);  // overlaps low below 8 bytes
        return (static_cast<std::uint64_t>(high) << 32) | low;
    }
    // One to three bytes take the first, middle and last byte. For 1 byte that is the same byte
    // three times, and the length in the seed keeps such repeats apart.
    return static_cast<std::uint64_t>(static_cast<unsigned char>(p[0])) |
           static_cast<std::uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
           static_cast<std::uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16;
}

// Eight bytes a step: most names take one or two.
std::size_t HashName(const char* name, std::size_t length) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    // An empty name mixes nothing and hashes to the multiplier itself.
    std::uint64_t hash = (length + 1) * kMultiplier;
    const auto mix = [&hash](std::uint64_t word) {
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    };
    std::size_t at = 0;
    // The strict > always leaves 1 to 8 bytes for TailWord. A 16-byte name mixes one word here and
    // its last 8 bytes there, while an 8-byte name goes only through TailWord.
    for (; length - at > 8; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, name + at, 8);
        mix(word);
    }
    if (at < length) mix(TailWord(name + at, length - at));
    return static_cast<std::size_t>(hash);
}

}  // namespace

// This is linear probing: it stops at the first empty slot or at the slot with the same bytes.
// slots_ must be non-empty with a free slot, else the loop never ends.
std::size_t ValueTable::SlotOf(const char* name, std::size_t length) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = HashName(name, length) & mask;
    for (;;) {
        const std::uint32_t at = slots_[slot];
        if (at == 0) return slot;
        const std::string& other = entries_[at - 1].name;
        if (other.size() == length && std::memcmp(other.data(), name, length) == 0) return slot;
        slot = (slot + 1) & mask;
    }
}

// Names are unique, so each entry lands on an empty slot. slotCount must be a power of two for
// SlotOf's mask.
void ValueTable::Rehash(std::size_t slotCount) {
    std::vector<std::uint32_t> slots(slotCount, 0);
    slots_.swap(slots);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::string& name = entries_[i].name;
        slots_[SlotOf(name.data(), name.size())] = static_cast<std::uint32_t>(i + 1);
    }
}

bool ValueTable::Add(const std::string& name, int type, const PropertyFlags& flags) {
    if (name.empty() || !IsValueType(type) || Find(name.c_str()) != nullptr) return false;
    // Slots store index + 1 in 32 bits, with 0 meaning empty.
    if (entries_.size() >= UINT32_MAX - 1) return false;
    // The table stays at most half full. The first name gets 16 slots, and the ninth doubles them
    // to 32, since (8 + 1) * 2 > 16.
    if ((entries_.size() + 1) * 2 > slots_.size()) {
        // Room first: a failure leaves the table as it was.
        const std::size_t grown = slots_.empty() ? 16 : slots_.size() * 2;
        entries_.reserve(entries_.size() + 1);
        Rehash(grown);
    }
    entries_.push_back(Property{name, TypedValue::Empty(type), flags});
    slots_[SlotOf(name.data(), name.size())] = static_cast<std::uint32_t>(entries_.size());
    return true;
}

Property* ValueTable::Find(const char* name) {
    // No slots means nothing was added, and SlotOf must not run on an empty array.
    if (name == nullptr || slots_.empty()) return nullptr;
    const std::uint32_t at = slots_[SlotOf(name, std::strlen(name))];
    return at == 0 ? nullptr : &entries_[at - 1];
}

const Property* ValueTable::Find(const char* name) const {
    return const_cast<ValueTable*>(this)->Find(name);
}

bool ValueTable::Set(const char* name, const TypedValue& value) {
    Property* entry = Find(name);
    if (entry == nullptr || entry->value.type != value.type) return false;
    entry->value = value;
    return true;
}

Record::Record(RecordShape shape) : shape_(std::move(shape)) {}

int Record::ColType(int col) const {
    if (col < 0 || col >= Cols()) return kTypeNone;
    return shape_.columnTypes[static_cast<std::size_t>(col)];
}

static std::vector<TypedValue> EmptyRow(const RecordShape& shape) {
    std::vector<TypedValue> row;
    row.reserve(shape.columnTypes.size());
    for (int type : shape.columnTypes) row.push_back(TypedValue::Empty(type));
    return row;
}

int Record::AddRow(int row) {
    // A full record refuses even a valid index, and with maxRows 0 no row can be added.
    if (Rows() >= shape_.maxRows) return -1;
    if (row == -1) row = Rows();
    // Rows() itself appends; any smaller index shifts that row and the later ones down by one.
    if (row < 0 || row > Rows()) return -1;
    rows_.insert(rows_.begin() + row, EmptyRow(shape_));
    return row;
}

bool Record::RemoveRow(int row) {
    if (row < 0 || row >= Rows()) return false;
    rows_.erase(rows_.begin() + row);
    return true;
}

const TypedValue* Record::Cell(int row, int col) const {
    if (row < 0 || row >= Rows() || col < 0 || col >= Cols()) return nullptr;
    return &rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

// ColType yields kTypeNone for a column out of range, and the last test stops a none-typed value
// from matching it.
bool Record::SetCell(int row, int col, const TypedValue& value) {
    // Only the row just past the end may be added: a bad row index must not
    // make the record grow by millions of rows.
    if (row < 0 || row > Rows() || row >= shape_.maxRows || ColType(col) != value.type ||
        value.type == kTypeNone) {
        return false;
    }
    // The appended row's other cells hold their columns' empty values.
    if (row == Rows()) rows_.push_back(EmptyRow(shape_));
    rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = value;
    return true;
}

bool RecordTable::Add(RecordShape shape) {
    if (shape.name.empty() || Find(shape.name.c_str()) != nullptr) return false;
    records_.emplace_back(std::move(shape));
    return true;
}

Record* RecordTable::Find(const char* name) {
    if (name == nullptr) return nullptr;
    for (Record& record : records_) {
        if (record.Shape().name == name) return &record;
    }
    return nullptr;
}

const Record* RecordTable::Find(const char* name) const {
    return const_cast<RecordTable*>(this)->Find(name);
}

}  // namespace refhost
