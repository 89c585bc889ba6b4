/*
 * Replaces every global operator new and delete with thin wrappers over malloc, posix_memalign and
 * free. Each allocation bumps a thread-local counter, which AllocationsSoFar reads for AllocScope;
 * deletes are not counted. LoadedLibrariesAreCounted asks the dynamic linker whether its global
 * operator new is this one.
 */
#include "AllocCounter.h"

#include <dlfcn.h>

#include <cstdlib>
#include <new>

namespace {

// Per thread: counting costs one increment and no shared cache line.
thread_local std::uint64_t t_allocations = 0;

void* Allocate(std::size_t size, std::size_t alignment) {
    ++t_allocations;
    // A zero-size request becomes one byte, so a successful call still returns a distinct pointer.
    // The counter rises even when the allocation then fails.
    if (size == 0) size = 1;
    void* p = nullptr;
    // The plain forms pass 0 and take malloc, as does any alignment up to max_align_t. Larger
    // alignments use posix_memalign, whose nonzero return means failure.
    if (alignment <= alignof(std::max_align_t)) {
        p = std::malloc(size);
    } else if (posix_memalign(&p, alignment, size) != 0) {
        p = nullptr;
    }
    return p;
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
    void* p = Allocate(size, alignment);
    // The throwing forms throw bad_alloc on failure; the nothrow forms call Allocate directly and
    // return null.
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

std::uint64_t bench::AllocationsSoFar() { return t_allocations; }

// A library's undefined operator new resolves to the first definition in
// the global scope, which is where RTLD_DEFAULT looks too.
bool bench::LoadedLibrariesAreCounted() {
    void* (*const counting)(std::size_t) = &::operator new;
    // Compares the address the global lookup finds for that symbol with this program's operator
    // new(std::size_t).
    return dlsym(RTLD_DEFAULT, "_Znwm") == reinterpret_cast<void*>(counting);
}

void* operator new(std::size_t n) { return AllocateOrThrow(n, 0); }
void* operator new[](std::size_t n) { return AllocateOrThrow(n, 0); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, 0); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) {
    return AllocateOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return AllocateOrThrow(n, static_cast<std::size_t>(a));
}
// free fits every form because each new above takes its memory from malloc or posix_memalign. The
// size and alignment arguments are ignored.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
