#include "ValueHolder.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "CodePage.h"
#include "TextConversion.h"

namespace {

constexpr std::uint16_t kKindNone = 0;
constexpr std::uint16_t kKindBool = 1;
constexpr std::uint16_t kKindInt = 2;
constexpr std::uint16_t kKindFloat = 3;
constexpr std::uint16_t kKindString = 4;
constexpr std::uint16_t kKindWideStr = 5;
constexpr std::uint16_t kKindObject = 6;
constexpr std::uint16_t kKindUserData = 7;
constexpr std::uint16_t kKindFirstUnknown = 8;
constexpr std::uint16_t kKindDouble = 9;

constexpr std::uint32_t kObjectBytes = sizeof(ObjectId) + 2;

// Length + terminator, made even, with room for a second zero byte: the
// smallest even number >= length + 2.
std::uint32_t NarrowBufferSize(std::size_t length) {
    return static_cast<std::uint32_t>((length + 2 + 1) & ~static_cast<std::size_t>(1));  // wraps when too long; ReplaceData refuses it
}

bool WideTextsEqual(const char16_t* a, const char16_t* b) {
    for (; *a == *b; ++a, ++b) {
        if (*a == 0) {
            return true;
        }
    }
    return false;
}

template <typename T>
void StoreValue(unsigned char (&slot)[8], T value) {
    static_assert(sizeof(T) <= 8, "value slot holds 8 bytes");
    std::memset(slot, 0, sizeof slot);
    std::memcpy(slot, &value, sizeof value);
}

template <typename T>
T LoadValue(const unsigned char (&slot)[8]) {
    T value;
    std::memcpy(&value, slot, sizeof value);
    return value;
}

}  // namespace

ValueHolder::ValueHolder(std::uint16_t kind) : type_(kind) {}

ValueHolder::ValueHolder(bool value) : type_(kKindBool) {
    value_[0] = value ? 1 : 0;
}

ValueHolder::ValueHolder(std::int32_t value) : type_(kKindInt) {
    StoreValue(value_, value);
}

ValueHolder::ValueHolder(float value) : type_(kKindFloat) {
    StoreValue(value_, value);
}

ValueHolder::ValueHolder(double value) : type_(kKindDouble) {
    StoreValue(value_, value);
}

ValueHolder::ValueHolder(const char* text) : type_(kKindString) {
    SetString(text);
}

ValueHolder::ValueHolder(const char16_t* text) : type_(kKindWideStr) {
    SetWideStr(text);
}

ValueHolder::ValueHolder(const ObjectId& id) : type_(kKindObject) {
    SetObject(id);
}

ValueHolder::ValueHolder(const ValueHolder& other) : type_(other.type_), size_(other.size_) {
    std::memcpy(value_, other.value_, sizeof value_);
    // A buffer freed by SetType leaves its size behind: copy only real data.
    if (other.data_ != nullptr) {
        data_ = new unsigned char[other.size_];
        std::memcpy(data_, other.data_, other.size_);
    }
}

ValueHolder& ValueHolder::operator=(const ValueHolder& other) {
    ValueHolder copy(other);
    Swap(copy);
    return *this;
}

ValueHolder::~ValueHolder() {
    FreeData();
}

void ValueHolder::Swap(ValueHolder& other) noexcept {
    std::swap(type_, other.type_);
    unsigned char value[8];
    std::memcpy(value, value_, sizeof value);
    std::memcpy(value_, other.value_, sizeof value);
    std::memcpy(other.value_, value, sizeof value);
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
}

void swap(ValueHolder& a, ValueHolder& b) noexcept {
    a.Swap(b);
}

void ValueHolder::FreeData() {
    delete[] data_;
    data_ = nullptr;
}

// Replaces the buffer by a zero-filled one of the given size that starts
// with the given bytes. The source may lie in the old buffer (SetString of
// GetString), so it is copied before the old buffer goes.
void ValueHolder::ReplaceData(const void* bytes, std::size_t count, std::uint32_t size) {
    if (count >= size) {
        throw std::bad_alloc();  // a text too long for the 32-bit size
    }
    unsigned char* buffer = new unsigned char[size]();
    std::memcpy(buffer, bytes, count);
    FreeData();
    data_ = buffer;
    size_ = size;
}

void ValueHolder::SetType(std::uint16_t kind) {
    const bool kindUsesBuffer =
        kind == kKindNone || kind == kKindString || kind == kKindWideStr || kind == kKindObject;
    if (data_ != nullptr && !kindUsesBuffer) {
        FreeData();
    }
    type_ = kind;
}

void ValueHolder::SetString(const char* text) {
    if (text == nullptr) {
        text = "";
    }
    const std::size_t length = std::strlen(text);
    ReplaceData(text, length, NarrowBufferSize(length));  // the zero tail terminates it
}

void ValueHolder::SetStringFromWide(const char16_t* text) {
    // A failed conversion gives the empty text.
    SetString(ToNarrowText(text, kCodePageDefault).c_str());
}

void ValueHolder::SetWideStr(const char16_t* text) {
    if (text == nullptr) {
        text = u"";
    }
    const std::size_t units = std::char_traits<char16_t>::length(text);
    ReplaceData(text, 2 * units, static_cast<std::uint32_t>(2 * (units + 1)));
}

void ValueHolder::SetWideStrFromNarrow(const char* text) {
    SetWideStr(ToWideText(text, kCodePageDefault).c_str());
}

void ValueHolder::SetObject(const ObjectId& id) {
    ReplaceData(&id, sizeof id, kObjectBytes);
}

const char* ValueHolder::GetString() const {
    return data_ != nullptr ? reinterpret_cast<const char*>(data_) : "";
}

const char16_t* ValueHolder::GetWideStr() const {
    // Every buffer ends in two zero bytes at an even offset, so it reads as a
    // terminated wide text whatever it holds.
    return data_ != nullptr ? reinterpret_cast<const char16_t*>(data_) : u"";
}

ObjectId ValueHolder::GetObject() const {
    ObjectId id;
    if (data_ != nullptr && size_ == kObjectBytes) {
        std::memcpy(&id, data_, sizeof id);
    }
    return id;
}

bool ValueHolder::GetBool() const {
    return value_[0] != 0;
}

std::int32_t ValueHolder::GetInt() const {
    return LoadValue<std::int32_t>(value_);
}

float ValueHolder::GetFloat() const {
    return LoadValue<float>(value_);
}

double ValueHolder::GetDouble() const {
    return LoadValue<double>(value_);
}

bool ValueHolder::Equals(const ValueHolder& other) const {
    if (type_ != other.type_ || type_ >= kKindFirstUnknown) {
        return false;  // also every double (kind 9)
    }
    switch (type_) {
    case kKindNone:
    case kKindUserData:
        return true;
    case kKindBool:
        return value_[0] == other.value_[0];
    case kKindInt:
        return GetInt() == other.GetInt();
    case kKindFloat:
        return GetFloat() == other.GetFloat();  // NaN equals nothing
    case kKindString:
        return std::strcmp(GetString(), other.GetString()) == 0;
    case kKindWideStr:
        return WideTextsEqual(GetWideStr(), other.GetWideStr());
    case kKindObject:
        return GetObject() == other.GetObject();
    default:
        return false;
    }
}
