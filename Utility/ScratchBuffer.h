// Working buffers meant as local variables: up to 256 bytes (or 256 wide
// characters) live inside the object, larger sizes get a heap block of exactly
// the requested size. A failed allocation throws std::bad_alloc; a larger size
// never falls back to the inline storage.
#pragma once

#include <cstddef>
#include <memory>

class ScratchBuffer {
public:
    static constexpr std::size_t kInlineSize = 256;

    explicit ScratchBuffer(std::size_t size);
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;

    // Start of the storage: the heap block when there is one.
    char* Get() { return heap_ ? heap_.get() : inline_; }
    const char* Get() const { return heap_ ? heap_.get() : inline_; }
    std::size_t Size() const { return size_; }
    bool OnHeap() const { return heap_ != nullptr; }

private:
    char inline_[kInlineSize];
    std::unique_ptr<char[]> heap_;
    std::size_t size_;
};

class WideScratchBuffer {
public:
    static constexpr std::size_t kInlineCount = 256;

    explicit WideScratchBuffer(std::size_t count);
    WideScratchBuffer(const WideScratchBuffer&) = delete;
    WideScratchBuffer& operator=(const WideScratchBuffer&) = delete;

    char16_t* Get() { return heap_ ? heap_.get() : inline_; }
    const char16_t* Get() const { return heap_ ? heap_.get() : inline_; }
    // Wide characters asked for at construction.
    std::size_t Count() const { return count_; }
    bool OnHeap() const { return heap_ != nullptr; }

private:
    char16_t inline_[kInlineCount];
    std::unique_ptr<char16_t[]> heap_;
    std::size_t count_;
};
