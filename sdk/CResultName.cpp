#include "IResultName.h"

#include <cstring>

namespace {

std::size_t WideLength(const char16_t* text)
{
    std::size_t n = 0;
    while (text[n] != u'\0') {
        ++n;
    }
    return n;
}

}  // namespace

CResultName::CResultName() : buffer_(inline_), capacity_(kInlineUnits), length_(0)
{
    inline_[0] = u'\0';
}

CResultName::~CResultName()
{
    if (capacity_ > kInlineUnits) {
        delete[] buffer_;
    }
}

void CResultName::SetName(const char16_t* name)
{
    static const char16_t kEmpty[1] = {u'\0'};
    if (name == nullptr) {
        name = kEmpty;
    }
    const std::size_t n = WideLength(name);
    if (n < capacity_) {
        // The name may be (part of) the text already held: memmove copes.
        std::memmove(buffer_, name, (n + 1) * sizeof(char16_t));
        length_ = n;
        return;
    }
    // Only a name of at least kInlineUnits units gets here, since capacity is
    // never below that. Allocate before changing anything.
    const std::size_t newCapacity = 2 * (n + 1);
    auto* grown = new char16_t[newCapacity];
    std::memcpy(grown, name, (n + 1) * sizeof(char16_t));
    if (capacity_ > kInlineUnits) {
        delete[] buffer_;
    }
    buffer_ = grown;
    capacity_ = newCapacity;
    length_ = n;
}
