#include "CVarList.h"

#include <cstring>
#include <functional>
#include <limits>
#include <new>

namespace {

constexpr std::uint32_t kKindMask = 0x0F;

// Returned for a wrong index or kind, so callers never see a null text.
const char kEmptyString[1] = {'\0'};
const char16_t kEmptyWideString[1] = {u'\0'};

std::size_t WideLength(const char16_t* text)
{
    std::size_t n = 0;
    while (text[n] != u'\0') {
        ++n;
    }
    return n;
}

bool IsPayloadKind(std::uint32_t kind)
{
    return kind == VARKIND_STRING || kind == VARKIND_WIDESTR || kind == VARKIND_OBJECT ||
           kind == VARKIND_USERDATA;
}

std::uint32_t MarkedTag(int mark, VarKind kind)
{
    return ((static_cast<std::uint32_t>(mark) & 0x0Fu) << 4) | static_cast<std::uint32_t>(kind);
}

}  // namespace

CVarList::CVarList() : entries_(inline_), capacity_(kInlineEntries), count_(0), poolUsed_(0) {}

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

CVarList::~CVarList()
{
    FreePayloads();
    if (capacity_ > kInlineEntries) {
        ::operator delete(entries_);
    }
}

void CVarList::FreePayloads()
{
    for (std::size_t i = 0; i < count_; ++i) {
        if (IsPayloadKind(entries_[i].tag & kKindMask)) {
            FreePayload(entries_[i].value.payload);
        }
    }
}

bool CVarList::IsInPool(const void* p) const
{
    // std::less gives a total order even for pointers into different objects.
    const auto* byte = static_cast<const unsigned char*>(p);
    std::less<const unsigned char*> before;
    return !before(byte, pool_) && before(byte, pool_ + kPoolBytes);
}

void CVarList::FreePayload(void* payload)
{
    if (!IsInPool(payload)) {
        ::operator delete(payload);
    }
}

void CVarList::EnsureRoom()
{
    if (count_ < capacity_) {
        return;
    }
    constexpr std::size_t kMaxEntries = std::numeric_limits<std::size_t>::max() / sizeof(Entry);
    if (capacity_ > kMaxEntries / 2) {
        throw std::bad_alloc();  // the doubled array's size is not representable
    }
    const std::size_t newCapacity = capacity_ * 2;
    // Allocate before touching anything, so a failure leaves the list as it was.
    auto* grown = static_cast<Entry*>(::operator new(newCapacity * sizeof(Entry)));
    std::memcpy(grown, entries_, count_ * sizeof(Entry));
    if (capacity_ > kInlineEntries) {
        ::operator delete(entries_);
    }
    entries_ = grown;
    capacity_ = newCapacity;
}

// Pool space is handed out in order and never returned. Only wide text is
// aligned (to its 2-byte unit), because its getter hands out a typed
// pointer; every other payload is read with memcpy and packs tightly.
void* CVarList::ReserveBytes(std::size_t size, std::size_t alignment)
{
    const std::size_t offset = (poolUsed_ + alignment - 1) / alignment * alignment;
    if (offset <= kPoolBytes && size <= kPoolBytes - offset) {
        poolUsed_ = offset + size;
        return pool_ + offset;
    }
    return ::operator new(size);
}

void* CVarList::CopyString(const char* text)
{
    if (text == nullptr) {
        text = kEmptyString;
    }
    const std::size_t size = std::strlen(text) + 1;
    void* p = ReserveBytes(size);
    std::memcpy(p, text, size);
    return p;
}

void* CVarList::CopyWideString(const char16_t* text)
{
    if (text == nullptr) {
        text = kEmptyWideString;
    }
    const std::size_t size = (WideLength(text) + 1) * sizeof(char16_t);
    void* p = ReserveBytes(size, alignof(char16_t));
    std::memcpy(p, text, size);
    return p;
}

void* CVarList::CopyObject(const ObjectId& id)
{
    void* p = ReserveBytes(sizeof(ObjectId));
    std::memcpy(p, &id, sizeof(ObjectId));
    return p;
}

void* CVarList::CopyUserData(const void* data, std::size_t size)
{
    if (data == nullptr) {
        size = 0;
    }
    std::uint64_t length = size;
    if (size > std::numeric_limits<std::size_t>::max() - sizeof length) {
        throw std::bad_alloc();  // header plus data would wrap around
    }
    auto* p = static_cast<unsigned char*>(ReserveBytes(sizeof length + size));
    std::memcpy(p, &length, sizeof length);
    if (size > 0) {
        std::memcpy(p + sizeof length, data, size);
    }
    return p;
}

// Every adder grows first and copies the payload second; only then is the
// entry counted, so a failed allocation leaves the entries as they were (the
// array may already have grown).
bool CVarList::Append(std::uint32_t tag, const Entry::Value& value)
{
    entries_[count_].tag = tag;
    entries_[count_].value = value;
    ++count_;
    return true;
}

bool CVarList::AddInt(std::int32_t value)
{
    EnsureRoom();
    Entry::Value v{};
    v.i32 = value;
    return Append(VARKIND_INT, v);
}

bool CVarList::AddInt64(std::int64_t value)
{
    EnsureRoom();
    Entry::Value v{};
    v.i64 = value;
    return Append(VARKIND_INT64, v);
}

bool CVarList::AddFloat(float value)
{
    EnsureRoom();
    Entry::Value v{};
    v.f32 = value;
    return Append(VARKIND_FLOAT, v);
}

bool CVarList::AddString(const char* value)
{
    return AddStringWithMark(0, value);
}

bool CVarList::AddWideStr(const char16_t* value)
{
    return AddWideStrWithMark(0, value);
}

bool CVarList::AddObject(const ObjectId& value)
{
    return AddObjectWithMark(0, value);
}

bool CVarList::AddUserData(const void* data, std::size_t size)
{
    EnsureRoom();
    Entry::Value v{};
    v.payload = CopyUserData(data, size);
    return Append(VARKIND_USERDATA, v);
}

bool CVarList::AddIntWithMark(int mark, std::int32_t value)
{
    EnsureRoom();
    Entry::Value v{};
    v.i32 = value;
    return Append(MarkedTag(mark, VARKIND_INT), v);
}

bool CVarList::AddFloatWithMark(int mark, float value)
{
    EnsureRoom();
    Entry::Value v{};
    v.f32 = value;
    return Append(MarkedTag(mark, VARKIND_FLOAT), v);
}

bool CVarList::AddStringWithMark(int mark, const char* value)
{
    EnsureRoom();
    Entry::Value v{};
    v.payload = CopyString(value);
    return Append(MarkedTag(mark, VARKIND_STRING), v);
}

bool CVarList::AddWideStrWithMark(int mark, const char16_t* value)
{
    EnsureRoom();
    Entry::Value v{};
    v.payload = CopyWideString(value);
    return Append(MarkedTag(mark, VARKIND_WIDESTR), v);
}

bool CVarList::AddObjectWithMark(int mark, const ObjectId& value)
{
    EnsureRoom();
    Entry::Value v{};
    v.payload = CopyObject(value);
    return Append(MarkedTag(mark, VARKIND_OBJECT), v);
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

bool CVarList::AppendList(const IVarList& source)
{
    // The end is fixed first: a list appending itself doubles instead of looping.
    const std::size_t end = source.GetCount();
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
    for (std::size_t i = start; i < start + count; ++i) {
        AppendEntryOf(source, i);
    }
    return true;
}

void CVarList::Clear()
{
    FreePayloads();
    count_ = 0;
    poolUsed_ = 0;
}

bool CVarList::IsEmpty() const
{
    return count_ == 0;
}

std::size_t CVarList::GetCount() const
{
    return count_;
}

const CVarList::Entry* CVarList::Find(std::size_t index, VarKind kind) const
{
    if (index >= count_ || (entries_[index].tag & kKindMask) != static_cast<std::uint32_t>(kind)) {
        return nullptr;
    }
    return &entries_[index];
}

CVarList::Entry* CVarList::Find(std::size_t index, VarKind kind)
{
    return const_cast<Entry*>(static_cast<const CVarList*>(this)->Find(index, kind));
}

std::uint32_t CVarList::GetTag(std::size_t index) const
{
    return index < count_ ? entries_[index].tag : 0;
}

int CVarList::GetType(std::size_t index) const
{
    return static_cast<int>(GetTag(index) & kKindMask);
}

int CVarList::GetMark(std::size_t index) const
{
    return static_cast<int>((GetTag(index) >> 4) & 0x0Fu);
}

std::int32_t CVarList::GetInt(std::size_t index) const
{
    const Entry* e = Find(index, VARKIND_INT);
    return e != nullptr ? e->value.i32 : 0;
}

std::int64_t CVarList::GetInt64(std::size_t index) const
{
    const Entry* e = Find(index, VARKIND_INT64);
    return e != nullptr ? e->value.i64 : 0;
}

float CVarList::GetFloat(std::size_t index) const
{
    const Entry* e = Find(index, VARKIND_FLOAT);
    return e != nullptr ? e->value.f32 : 0.0f;
}

const char* CVarList::GetString(std::size_t index) const
{
    const Entry* e = Find(index, VARKIND_STRING);
    return e != nullptr ? static_cast<const char*>(e->value.payload) : kEmptyString;
}

const char16_t* CVarList::GetWideStr(std::size_t index) const
{
    const Entry* e = Find(index, VARKIND_WIDESTR);
    return e != nullptr ? static_cast<const char16_t*>(e->value.payload) : kEmptyWideString;
}

ObjectId CVarList::GetObject(std::size_t index) const
{
    ObjectId id;
    if (const Entry* e = Find(index, VARKIND_OBJECT)) {
        std::memcpy(&id, e->value.payload, sizeof id);  // pool copies are unaligned
    }
    return id;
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

bool CVarList::SetInt(std::size_t index, std::int32_t value)
{
    Entry* e = Find(index, VARKIND_INT);
    if (e == nullptr) {
        return false;
    }
    e->value.i32 = value;
    return true;
}

bool CVarList::SetFloat(std::size_t index, float value)
{
    Entry* e = Find(index, VARKIND_FLOAT);
    if (e == nullptr) {
        return false;
    }
    e->value.f32 = value;
    return true;
}

// The new copy is made before the old one is freed: the new text may be the
// old one (or part of it), and a failed allocation then changes nothing.
bool CVarList::SetString(std::size_t index, const char* value)
{
    Entry* e = Find(index, VARKIND_STRING);
    if (e == nullptr) {
        return false;
    }
    void* old = e->value.payload;
    e->value.payload = CopyString(value);
    FreePayload(old);
    return true;
}

bool CVarList::SetWideStr(std::size_t index, const char16_t* value)
{
    Entry* e = Find(index, VARKIND_WIDESTR);
    if (e == nullptr) {
        return false;
    }
    void* old = e->value.payload;
    e->value.payload = CopyWideString(value);
    FreePayload(old);
    return true;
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
