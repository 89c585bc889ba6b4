// Ordered list of typed values shared by module and host: every argument
// list, message and result crosses the module boundary as an IVarList. The
// order of the virtual operations is part of the binary contract and must
// never change; the number at each line's end is the operation's slot.
//
// Thread safety: none. A list is used by one thread at a time.
//
// Rules every operation below follows:
// - Indexes count from 0. A getter asked for an index at or past GetCount(),
//   or for an entry of another kind, returns the default named on its line.
//   The kind compared is the tag's low 4 bits, so marked entries are found.
// - A setter asked for such an index returns false and changes nothing.
// - Adders copy their value and return true. When memory runs out, adders,
//   appends and text setters throw std::bad_alloc rather than return false;
//   nothing else throws.
// - A text or user-data pointer returned by a getter points into the list. It
//   stays valid until that entry is replaced, or the list is cleared or
//   destroyed; adding entries does not move it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ObjectId.h"

// Entry kinds (low 4 bits of an entry's tag word).
enum VarKind : int {
    VARKIND_NONE = 0,
    VARKIND_INT = 2,
    VARKIND_FLOAT = 3,
    VARKIND_STRING = 4,
    VARKIND_WIDESTR = 5,
    VARKIND_OBJECT = 6,
    VARKIND_USERDATA = 7,
    VARKIND_INT64 = 8,
};

class IVarList {
public:
    virtual ~IVarList() = default;                                                      // 1

    // Append the value with mark 0.
    virtual bool AddInt(std::int32_t value) = 0;                                        // 2
    virtual bool AddInt64(std::int64_t value) = 0;                                      // 3
    virtual bool AddFloat(float value) = 0;                                             // 4
    virtual bool AddString(const char* value) = 0;                                      // 5
    virtual bool AddWideStr(const char16_t* value) = 0;                                 // 6
    virtual bool AddObject(const ObjectId& value) = 0;                                  // 7
    // Append one entry holding a copy of the size bytes at data.
    virtual bool AddUserData(const void* data, std::size_t size) = 0;                   // 8
    // Append the value with the mark's low 4 bits in bits 4-7 of the tag.
    virtual bool AddIntWithMark(int mark, std::int32_t value) = 0;                      // 9
    virtual bool AddFloatWithMark(int mark, float value) = 0;                           // 10
    virtual bool AddStringWithMark(int mark, const char* value) = 0;                    // 11
    virtual bool AddWideStrWithMark(int mark, const char16_t* value) = 0;               // 12
    virtual bool AddObjectWithMark(int mark, const ObjectId& value) = 0;                // 13
    // Append every entry of source, read through its getters, without marks;
    // kinds a list cannot hold are skipped. A list may append itself. True.
    virtual bool AppendList(const IVarList& source) = 0;                                // 14
    // Append entries start to start + count - 1 of source as AppendList does.
    // False, appending nothing, unless start < source.GetCount() and
    // start + count <= source.GetCount().
    virtual bool AppendRange(const IVarList& source, std::size_t start, std::size_t count) = 0;  // 15
    // Remove every entry; the list keeps its room for entries.
    virtual void Clear() = 0;                                                           // 16
    // True iff GetCount() is 0.
    virtual bool IsEmpty() const = 0;                                                   // 17
    virtual std::size_t GetCount() const = 0;                                           // 18
    // Kind in bits 0-3 and mark in bits 4-7; 0 for a bad index.
    virtual std::uint32_t GetTag(std::size_t index) const = 0;                          // 19
    // The tag's kind (a VarKind); VARKIND_NONE for a bad index.
    virtual int GetType(std::size_t index) const = 0;                                   // 20
    // The tag's mark; 0 for a bad index.
    virtual int GetMark(std::size_t index) const = 0;                                   // 21
    // The value; 0 for a bad index or another kind.
    virtual std::int32_t GetInt(std::size_t index) const = 0;                           // 22
    virtual std::int64_t GetInt64(std::size_t index) const = 0;                         // 23
    // The value; 0.0f for a bad index or another kind.
    virtual float GetFloat(std::size_t index) const = 0;                                // 24
    // The text; a shared static empty text (never null) for a bad index or
    // another kind.
    virtual const char* GetString(std::size_t index) const = 0;                         // 25
    virtual const char16_t* GetWideStr(std::size_t index) const = 0;                    // 26
    // The id; the null ObjectId for a bad index or another kind.
    virtual ObjectId GetObject(std::size_t index) const = 0;                            // 27
    // The bytes, with their count stored in size; nullptr and size 0 for a bad
    // index or another kind.
    virtual const void* GetUserData(std::size_t index, std::size_t& size) const = 0;    // 28
    // Replace the value of a matching entry, keeping its tag and mark. Text
    // setters copy the text and may throw std::bad_alloc; the old text's
    // pointer is then no longer valid. There is no setter for 64-bit integers
    // or user data.
    virtual bool SetInt(std::size_t index, std::int32_t value) = 0;                     // 29
    virtual bool SetFloat(std::size_t index, float value) = 0;                          // 30
    virtual bool SetString(std::size_t index, const char* value) = 0;                  // 31
    virtual bool SetWideStr(std::size_t index, const char16_t* value) = 0;              // 32
    virtual bool SetObject(std::size_t index, const ObjectId& value) = 0;               // 33
};
