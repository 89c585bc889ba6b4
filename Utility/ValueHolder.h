// One typed value with its own byte buffer for texts and object ids.
//
// Kinds: 0 none, 1 boolean, 2 32-bit integer, 3 float, 4 narrow text,
// 5 wide text, 6 ObjectId, 9 double. Numbers live in an 8-byte slot; texts
// and ids live in the owned buffer. The buffer setters leave the kind alone,
// so a holder may carry text while its kind says 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ObjectId.h"

class ValueHolder {
public:
    // Empty holder of the given kind. Note ValueHolder(0) picks the integer
    // constructor (an int literal); pass a std::uint16_t for a kind.
    ValueHolder(std::uint16_t kind = 0);
    ValueHolder(bool value);
    ValueHolder(std::int32_t value);
    ValueHolder(float value);
    ValueHolder(double value);
    explicit ValueHolder(const char* text);
    explicit ValueHolder(const char16_t* text);
    explicit ValueHolder(const ObjectId& id);

    ValueHolder(const ValueHolder& other);
    ValueHolder& operator=(const ValueHolder& other);
    ~ValueHolder();

    // Exchanges all four fields.
    void Swap(ValueHolder& other) noexcept;

    // Frees the buffer (keeping the recorded size) unless the new kind is
    // 0, 4, 5 or 6, which may use it.
    void SetType(std::uint16_t kind);

    // Narrow text: buffer of the smallest even size >= length + 2, last two
    // bytes zero, so it also reads as a terminated wide text.
    void SetString(const char* text);
    // Stores the wide text converted to the default code page, as SetString.
    void SetStringFromWide(const char16_t* text);
    // Wide text: buffer of 2 * (units + 1) bytes.
    void SetWideStr(const char16_t* text);
    // Stores the narrow text (default code page) converted to UTF-16.
    void SetWideStrFromNarrow(const char* text);
    // 10 bytes: the id, then two zero bytes.
    void SetObject(const ObjectId& id);

    // The buffer as narrow / wide text; the empty text when there is none.
    const char* GetString() const;
    const char16_t* GetWideStr() const;
    // The id in the buffer when it holds exactly 10 bytes, else the null id.
    ObjectId GetObject() const;

    // Same kind and same value; kinds 0 and 7 are always equal, doubles and
    // kinds 8 and above never are.
    bool Equals(const ValueHolder& other) const;

    std::uint16_t GetType() const { return type_; }
    bool GetBool() const;
    std::int32_t GetInt() const;
    float GetFloat() const;
    double GetDouble() const;
    const unsigned char* GetData() const { return data_; }
    std::uint32_t GetSize() const { return size_; }

private:
    void FreeData();
    void ReplaceData(const void* bytes, std::size_t count, std::uint32_t size);

    std::uint16_t type_ = 0;
    alignas(8) unsigned char value_[8] = {};
    unsigned char* data_ = nullptr;
    std::uint32_t size_ = 0;
};

void swap(ValueHolder& a, ValueHolder& b) noexcept;
