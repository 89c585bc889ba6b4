// A callee hands a wide-string name back to its caller through this interface.
#pragma once

#include <cstddef>

class IResultName {
public:
    virtual ~IResultName() = default;
    virtual void SetName(const char16_t* name) = 0;
    virtual const char16_t* GetName() const = 0;
};

// Small-buffer implementation: names up to 127 code units need no heap.
class CResultName final : public IResultName {
public:
    static constexpr std::size_t kInlineUnits = 128;

    CResultName();
    CResultName(const CResultName&) = delete;
    CResultName& operator=(const CResultName&) = delete;
    ~CResultName() override;

    void SetName(const char16_t* name) override;
    const char16_t* GetName() const override { return buffer_; }

    std::size_t GetLength() const { return length_; }
    std::size_t GetCapacity() const { return capacity_; }
    bool IsInline() const { return buffer_ == inline_; }

private:
    char16_t inline_[kInlineUnits];
    char16_t* buffer_;
    std::size_t capacity_;
    std::size_t length_;
};
