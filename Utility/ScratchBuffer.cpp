/*
 * Each constructor allocates a heap block only above 256 units; exactly 256 stays inline.
 */
#include "ScratchBuffer.h"

ScratchBuffer::ScratchBuffer(std::size_t size)
    : heap_(size > kInlineSize ? new char[size] : nullptr), size_(size) {}

WideScratchBuffer::WideScratchBuffer(std::size_t count)
    : heap_(count > kInlineCount ? new char16_t[count] : nullptr), count_(count) {}
