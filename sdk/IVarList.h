// Ordered list of typed values shared by module and host. The order of the
// virtual operations is part of the binary contract and must never change.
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

    virtual bool AddInt(std::int32_t value) = 0;                                        // 2
    virtual bool AddInt64(std::int64_t value) = 0;                                      // 3
    virtual bool AddFloat(float value) = 0;                                             // 4
    virtual bool AddString(const char* value) = 0;                                      // 5
    virtual bool AddWideStr(const char16_t* value) = 0;                                 // 6
    virtual bool AddObject(const ObjectId& value) = 0;                                  // 7
    virtual bool AddUserData(const void* data, std::size_t size) = 0;                   // 8
    virtual bool AddIntWithMark(int mark, std::int32_t value) = 0;                      // 9
    virtual bool AddFloatWithMark(int mark, float value) = 0;                           // 10
    virtual bool AddStringWithMark(int mark, const char* value) = 0;                    // 11
    virtual bool AddWideStrWithMark(int mark, const char16_t* value) = 0;               // 12
    virtual bool AddObjectWithMark(int mark, const ObjectId& value) = 0;                // 13
    virtual bool AppendList(const IVarList& source) = 0;                                // 14
    virtual bool AppendRange(const IVarList& source, std::size_t start, std::size_t count) = 0;  // 15
    virtual void Clear() = 0;                                                           // 16
    virtual bool IsEmpty() const = 0;                                                   // 17
    virtual std::size_t GetCount() const = 0;                                           // 18
    virtual std::uint32_t GetTag(std::size_t index) const = 0;                          // 19
    virtual int GetType(std::size_t index) const = 0;                                   // 20
    virtual int GetMark(std::size_t index) const = 0;                                   // 21
    virtual std::int32_t GetInt(std::size_t index) const = 0;                           // 22
    virtual std::int64_t GetInt64(std::size_t index) const = 0;                         // 23
    virtual float GetFloat(std::size_t index) const = 0;                                // 24
    virtual const char* GetString(std::size_t index) const = 0;                         // 25
    virtual const char16_t* GetWideStr(std::size_t index) const = 0;                    // 26
    virtual ObjectId GetObject(std::size_t index) const = 0;                            // 27
    virtual const void* GetUserData(std::size_t index, std::size_t& size) const = 0;    // 28
    virtual bool SetInt(std::size_t index, std::int32_t value) = 0;                     // 29
    virtual bool SetFloat(std::size_t index, float value) = 0;                          // 30
    virtual bool SetString(std::size_t index, const char* value) = 0;                  // 31
    virtual bool SetWideStr(std::size_t index, const char16_t* value) = 0;              // 32
    virtual bool SetObject(std::size_t index, const ObjectId& value) = 0;               // 33
};
