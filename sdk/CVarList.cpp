#include "CVarList.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <typeinfo>

namespace {

std::size_t AlignUp(std::size_t offset, std::size_t alignment)
{
    return (offset + alignment - 1) / alignment * alignment;
}

}  // namespace

// A block of payload bytes; the bytes follow the header.
struct CVarList::ArenaChunk {
    ArenaChunk* next;   // the chunk filled before this one
    std::size_t size;
    std::size_t used;

    unsigned char* Bytes() { return reinterpret_cast<unsigned char*>(this + 1); }
};

// Both copying constructors delegate to the default one, so the object is
// complete before the copy starts: if an allocation fails midway, the
// destructor runs and releases what was copied so far.
CVarList::CVarList(const IVarList& source) : CVarList()
{
    AppendList(source);
}

CVarList::CVarList(const CVarList& source) : CVarList()
{
    AppendList(source);
}

CVarList::CVarList(CVarList&& source) noexcept : CVarList()
{
    TakeFrom(source);
}

CVarList& CVarList::operator=(CVarList&& source) noexcept
{
    if (&source != this) {
        FreeHeapParts();
        ResetToEmpty();
        TakeFrom(source);
    }
    return *this;
}

void CVarList::ResetToEmpty() noexcept
{
    entries_ = inline_;
    capacity_ = kInlineEntries;
    count_ = 0;
    poolUsed_ = 0;
    arena_ = nullptr;
    nextChunkBytes_ = kArenaChunkBytes;
    ownBlocks_ = 0;
}

// Moves the source's contents into this list, which must be empty and own
// nothing. Pooled payloads are copied with the pool, so their pointers are
// rebased onto this list's pool.
void CVarList::TakeFrom(CVarList& source) noexcept
{
    if (source.capacity_ > kInlineEntries) {
        entries_ = source.entries_;
        capacity_ = source.capacity_;
    } else {
        std::memcpy(inline_, source.inline_, source.count_ * sizeof(Entry));
    }
    count_ = source.count_;
    std::memcpy(pool_, source.pool_, source.poolUsed_);
    poolUsed_ = source.poolUsed_;
    for (std::size_t i = 0; i < count_; ++i) {
        Entry& entry = entries_[i];
        if (entry.storage == Storage::kPool) {
            entry.value.payload = pool_ + (static_cast<unsigned char*>(entry.value.payload) - source.pool_);
        }
    }
    arena_ = source.arena_;
    nextChunkBytes_ = source.nextChunkBytes_;
    ownBlocks_ = source.ownBlocks_;
    source.ResetToEmpty();
}

CVarList& CVarList::operator=(const IVarList& source)
{
    // Clearing first would empty the very list being copied.
    if (&source == static_cast<const IVarList*>(this)) {
        return *this;
    }
    Clear();
    AppendList(source);
    return *this;
}

CVarList& CVarList::operator=(const CVarList& source)
{
    return *this = static_cast<const IVarList&>(source);
}

void CVarList::FreeHeapParts()
{
    FreeOwnBlocks();
    FreeArena();
    if (capacity_ > kInlineEntries) {
        ::operator delete(entries_);
    }
}

void CVarList::FreeOwnBlocks()
{
    for (std::size_t i = 0; i < count_ && ownBlocks_ > 0; ++i) {
        FreePayload(entries_[i]);
    }
}

void CVarList::FreeArena()
{
    while (arena_ != nullptr) {
        ArenaChunk* next = arena_->next;
        ::operator delete(arena_);
        arena_ = next;
    }
    nextChunkBytes_ = kArenaChunkBytes;
}

bool CVarList::IsInPool(const void* p) const
{
    // std::less gives a total order even for pointers into different objects.
    const auto* byte = static_cast<const unsigned char*>(p);
    std::less<const unsigned char*> before;
    return !before(byte, pool_) && before(byte, pool_ + kPoolBytes);
}

void CVarList::FreePayload(Entry& entry)
{
    if (entry.storage == Storage::kOwnBlock) {
        ::operator delete(entry.value.payload);
        entry.storage = Storage::kNone;
        --ownBlocks_;
    }
}


void CVarList::Grow()
{
    constexpr std::size_t kMaxEntries = std::numeric_limits<std::size_t>::max() / sizeof(Entry);
    if (capacity_ > kMaxEntries / 2) {
        throw std::bad_alloc();  // the doubled array's size is not representable
    }
    MoveEntriesTo(capacity_ * 2);
}

void CVarList::MoveEntriesTo(std::size_t capacity)
{
    // Allocate before touching anything, so a failure leaves the list as it was.
    auto* grown = static_cast<Entry*>(::operator new(capacity * sizeof(Entry)));
    std::memcpy(grown, entries_, count_ * sizeof(Entry));
    if (capacity_ > kInlineEntries) {
        ::operator delete(entries_);
    }
    entries_ = grown;
    capacity_ = capacity;
}

// Chunks are filled in order and never moved, so earlier payloads stay where
// they are. A payload larger than the next chunk gets a chunk of its own,
// linked behind the one being filled so that its room is still used.
void* CVarList::ReserveInArena(std::size_t size, std::size_t alignment)
{
    if (arena_ != nullptr) {
        const std::size_t offset = AlignUp(arena_->used, alignment);
        if (offset <= arena_->size && size <= arena_->size - offset) {
            arena_->used = offset + size;
            return arena_->Bytes() + offset;
        }
    }
    const bool ownChunk = size > nextChunkBytes_;
    const std::size_t chunkBytes = ownChunk ? size : nextChunkBytes_;
    if (chunkBytes > std::numeric_limits<std::size_t>::max() - sizeof(ArenaChunk)) {
        throw std::bad_alloc();
    }
    auto* chunk = new (::operator new(sizeof(ArenaChunk) + chunkBytes)) ArenaChunk{nullptr, chunkBytes, size};
    if (ownChunk && arena_ != nullptr) {
        chunk->next = arena_->next;
        arena_->next = chunk;
    } else {
        chunk->next = arena_;
        arena_ = chunk;
    }
    if (!ownChunk) {
        nextChunkBytes_ = std::min(nextChunkBytes_ * 2, kArenaMaxChunkBytes);
    }
    return chunk->Bytes();
}

// Past the pool, adders spill into the arena. Setters spill into a block of
// their own, freed when the entry is replaced again, so that setting an entry
// over and over does not grow the arena.
CVarList::Payload CVarList::Reserve(std::size_t size, std::size_t alignment, Storage spill)
{
    if (void* at = TakePoolBytes(size, alignment)) {
        return {at, Storage::kPool, size};
    }
    if (spill == Storage::kArena) {
        return {ReserveInArena(size, alignment), Storage::kArena, size};
    }
    return {::operator new(size), Storage::kOwnBlock, size};
}

CVarList::Payload CVarList::SpillCopy(const void* bytes, std::size_t size, std::size_t alignment)
{
    void* at = ReserveInArena(size, alignment);
    std::memcpy(at, bytes, size);
    return {at, Storage::kArena, size};
}

CVarList::Payload CVarList::CopyText(const char* text, Storage spill)
{
    if (text == nullptr) {
        text = kEmptyString;
    }
    const std::size_t size = std::strlen(text) + 1;
    const Payload payload = Reserve(size, 1, spill);
    std::memcpy(payload.bytes, text, size);
    return payload;
}

CVarList::Payload CVarList::CopyText(const char16_t* text, Storage spill)
{
    if (text == nullptr) {
        text = kEmptyWideString;
    }
    const std::size_t size = (WideLength(text) + 1) * sizeof(char16_t);
    const Payload payload = Reserve(size, alignof(char16_t), spill);
    std::memcpy(payload.bytes, text, size);
    return payload;
}

// The new copy is made before the old one is freed: the new text may be the
// old one (or part of it), and a failed allocation then changes nothing.
bool CVarList::Replace(Entry& entry, const Payload& payload)
{
    FreePayload(entry);
    entry.storage = payload.storage;
    entry.size = NotedSize(payload.size);
    entry.value.payload = payload.bytes;
    if (payload.storage == Storage::kOwnBlock) {
        ++ownBlocks_;
    }
    return true;
}

bool CVarList::AddUserData(const void* data, std::size_t size)
{
    if (data == nullptr) {
        size = 0;
    }
    std::uint64_t length = size;
    if (size > std::numeric_limits<std::size_t>::max() - sizeof length) {
        throw std::bad_alloc();  // header plus data would wrap around
    }
    EnsureRoom();
    const Payload payload = Reserve(sizeof length + size, 1, Storage::kArena);
    auto* block = static_cast<unsigned char*>(payload.bytes);
    std::memcpy(block, &length, sizeof length);
    if (size > 0) {
        std::memcpy(block + sizeof length, data, size);
    }
    Entry& entry = entries_[count_];
    entry.tag = VARKIND_USERDATA;
    entry.storage = payload.storage;
    entry.size = NotedSize(payload.size);
    entry.value.payload = payload.bytes;
    ++count_;
    return true;
}

void CVarList::AppendEntryOf(const IVarList& source, std::size_t index)
{
    switch (source.GetType(index)) {
    case VARKIND_INT:
        AddInt(source.GetInt(index));
        break;
    case VARKIND_FLOAT:
        AddFloat(source.GetFloat(index));
        break;
    case VARKIND_STRING:
        AddString(source.GetString(index));
        break;
    case VARKIND_WIDESTR:
        AddWideStr(source.GetWideStr(index));
        break;
    case VARKIND_OBJECT:
        AddObject(source.GetObject(index));
        break;
    case VARKIND_USERDATA: {
        std::size_t size = 0;
        const void* data = source.GetUserData(index, size);
        AddUserData(data, size);
        break;
    }
    case VARKIND_INT64:
        AddInt64(source.GetInt64(index));
        break;
    default:
        break;  // kinds a list cannot hold are dropped
    }
}

const CVarList* CVarList::OfThisCode(const IVarList& list)
{
    // Each module links its own copy of this code, with a type_info of its
    // own: the address tells the lists of this copy from all others, whose
    // layout this copy cannot vouch for.
    return &typeid(list) == &typeid(CVarList) ? static_cast<const CVarList*>(&list) : nullptr;
}

std::size_t CVarList::PayloadSize(const Entry& entry)
{
    if (entry.size != 0) {
        return entry.size;
    }
    switch (entry.tag & kKindMask) {
    case VARKIND_STRING:
        return std::strlen(static_cast<const char*>(entry.value.payload)) + 1;
    case VARKIND_WIDESTR:
        return (WideLength(static_cast<const char16_t*>(entry.value.payload)) + 1) * sizeof(char16_t);
    case VARKIND_USERDATA: {
        std::uint64_t length = 0;
        std::memcpy(&length, entry.value.payload, sizeof length);
        return sizeof length + static_cast<std::size_t>(length);
    }
    default:
        return sizeof(ObjectId);
    }
}

// The same entries, payload places and allocations as reading the source
// through the interface, without the virtual calls and without measuring
// each text again.
void CVarList::AppendEntriesOf(const CVarList& source, std::size_t start, std::size_t end)
{
    for (std::size_t i = start; i < end; ++i) {
        // A copy: a list appending itself may move its entry array meanwhile
        // (its payloads never move).
        const Entry entry = source.entries_[i];
        const auto kind = static_cast<VarKind>(entry.tag & kKindMask);
        switch (kind) {
        case VARKIND_INT:
        case VARKIND_FLOAT:
        case VARKIND_INT64:
            PushValue(kind, entry.value);
            break;
        case VARKIND_STRING:
        case VARKIND_OBJECT:
        case VARKIND_USERDATA:
            PushPayload(kind, entry.value.payload, PayloadSize(entry), 1);
            break;
        case VARKIND_WIDESTR:
            PushPayload(kind, entry.value.payload, PayloadSize(entry), alignof(char16_t));
            break;
        default:
            break;
        }
    }
}

void CVarList::ReserveFor(const CVarList& source)
{
    const CVarList* list = OfThisCode(source);
    if (list == nullptr) {
        return;
    }
    // The payloads placed as the adders would place them: in the pool while
    // they fit, the rest in the arena, each at most its alignment's padding
    // beyond its size.
    std::size_t pool = poolUsed_;
    std::size_t spill = 0;
    for (std::size_t i = 0; i < list->count_; ++i) {
        const Entry& entry = list->entries_[i];
        const auto kind = static_cast<VarKind>(entry.tag & kKindMask);
        if (kind != VARKIND_STRING && kind != VARKIND_WIDESTR && kind != VARKIND_OBJECT && kind != VARKIND_USERDATA) {
            continue;
        }
        const std::size_t alignment = kind == VARKIND_WIDESTR ? alignof(char16_t) : 1;
        const std::size_t size = PayloadSize(entry);
        const std::size_t offset = AlignUp(pool, alignment);
        if (offset <= kPoolBytes && size <= kPoolBytes - offset) {
            pool = offset + size;
        } else if (size > std::numeric_limits<std::size_t>::max() - spill - alignment) {
            throw std::bad_alloc();
        } else {
            spill += size + alignment - 1;
        }
    }

    // The capacity the adders would double to, in one step.
    std::size_t capacity = capacity_;
    constexpr std::size_t kMaxEntries = std::numeric_limits<std::size_t>::max() / sizeof(Entry);
    while (capacity - count_ < list->count_) {
        if (capacity > kMaxEntries / 2) {
            throw std::bad_alloc();
        }
        capacity *= 2;
    }
    if (capacity != capacity_) {
        MoveEntriesTo(capacity);
    }

    if (spill == 0 || (arena_ != nullptr && arena_->size - arena_->used >= spill)) {
        return;
    }
    // A regular chunk when the spill fits one, so that the chunks that may
    // follow keep their sizes; else one of the spill's size. Either becomes
    // the chunk being filled.
    const bool regular = spill <= nextChunkBytes_;
    const std::size_t chunkBytes = regular ? nextChunkBytes_ : spill;
    if (chunkBytes > std::numeric_limits<std::size_t>::max() - sizeof(ArenaChunk)) {
        throw std::bad_alloc();
    }
    arena_ = new (::operator new(sizeof(ArenaChunk) + chunkBytes)) ArenaChunk{arena_, chunkBytes, 0};
    if (regular) {
        nextChunkBytes_ = std::min(nextChunkBytes_ * 2, kArenaMaxChunkBytes);
    }
}

bool CVarList::AppendList(const IVarList& source)
{
    // The end is fixed first: a list appending itself doubles instead of looping.
    const std::size_t end = source.GetCount();
    if (const CVarList* list = OfThisCode(source)) {
        AppendEntriesOf(*list, 0, end);
        return true;
    }
    for (std::size_t i = 0; i < end; ++i) {
        AppendEntryOf(source, i);
    }
    return true;
}

bool CVarList::AppendRange(const IVarList& source, std::size_t start, std::size_t count)
{
    const std::size_t available = source.GetCount();
    if (start >= available || count > available - start) {
        return false;
    }
    if (const CVarList* list = OfThisCode(source)) {
        AppendEntriesOf(*list, start, start + count);
        return true;
    }
    for (std::size_t i = start; i < start + count; ++i) {
        AppendEntryOf(source, i);
    }
    return true;
}

void CVarList::Clear()
{
    FreeOwnBlocks();
    FreeArena();
    count_ = 0;
    poolUsed_ = 0;
}


const void* CVarList::GetUserData(std::size_t index, std::size_t& size) const
{
    const Entry* e = Find(index, VARKIND_USERDATA);
    if (e == nullptr) {
        size = 0;
        return nullptr;
    }
    const auto* block = static_cast<const unsigned char*>(e->value.payload);
    std::uint64_t length = 0;
    std::memcpy(&length, block, sizeof length);
    size = static_cast<std::size_t>(length);
    return block + sizeof length;
}

bool CVarList::SetString(std::size_t index, const char* value)
{
    Entry* e = Find(index, VARKIND_STRING);
    return e != nullptr && Replace(*e, CopyText(value, Storage::kOwnBlock));
}

bool CVarList::SetWideStr(std::size_t index, const char16_t* value)
{
    Entry* e = Find(index, VARKIND_WIDESTR);
    return e != nullptr && Replace(*e, CopyText(value, Storage::kOwnBlock));
}

bool CVarList::SetObject(std::size_t index, const ObjectId& value)
{
    Entry* e = Find(index, VARKIND_OBJECT);
    if (e == nullptr) {
        return false;
    }
    std::memcpy(e->value.payload, &value, sizeof value);
    return true;
}

IVarList& operator<<(IVarList& list, std::int32_t value)
{
    list.AddInt(value);
    return list;
}

IVarList& operator<<(IVarList& list, float value)
{
    list.AddFloat(value);
    return list;
}

IVarList& operator<<(IVarList& list, const char* value)
{
    list.AddString(value);
    return list;
}

IVarList& operator<<(IVarList& list, const char16_t* value)
{
    list.AddWideStr(value);
    return list;
}

IVarList& operator<<(IVarList& list, const ObjectId& value)
{
    list.AddObject(value);
    return list;
}
