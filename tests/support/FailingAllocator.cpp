/*
 * Replaces every global operator new and delete form with Allocate and Release, which count
 * successful allocations and non-null frees in file-level counters. Measure reads those counters
 * around a callback. FailingAllocation arms a countdown that makes one later call to Allocate
 * fail. SweepAllocationFailures repeats a callback with that failure moved one allocation later
 * each time, measuring each run.
 */
#include "FailingAllocator.h"

#include <cstdlib>
#include <new>

namespace {

std::size_t g_allocations = 0;
std::size_t g_frees = 0;
std::size_t g_failCountdown = 0;  // n > 0: the n-th allocation from now fails
bool g_fired = false;
void (*g_failureObserver)() = nullptr;

void* Allocate(std::size_t size, std::size_t alignment, bool nothrow) {
    // Each call counts down while armed. With n = 3, the first two calls leave 2 and 1 and
    // succeed, and the third reaches 0 and fails. The countdown then stays at 0, so only one
    // allocation fails per arming.
    if (g_failCountdown > 0 && --g_failCountdown == 0) {
        g_fired = true;
        if (g_failureObserver != nullptr) g_failureObserver();
        if (nothrow) {
            return nullptr;
        }
        throw std::bad_alloc();
    }
    // A zero-byte request still needs a non-null block, and malloc(0) may give null, which the
    // check below would treat as a failure.
    if (size == 0) {
        size = 1;
    }
    void* p = nullptr;
    // The plain forms pass alignment 0 and use malloc, whose blocks suit any alignment up to
    // max_align_t; larger alignments go to posix_memalign.
    if (alignment <= alignof(std::max_align_t)) {
        p = std::malloc(size);
    } else if (posix_memalign(&p, alignment, size) != 0) {
        p = nullptr;
    }
    if (p == nullptr) {
        if (nothrow) {
            return nullptr;
        }
        throw std::bad_alloc();
    }
    // Counted only on success, so the failed allocation does not appear in Measure's totals.
    ++g_allocations;
    return p;
}

void Release(void* p) {
    // Deleting null is not counted, so the allocation and free counts stay comparable.
    if (p != nullptr) {
        ++g_frees;
        std::free(p);
    }
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n, 0, false); }
void* operator new[](std::size_t n) { return Allocate(n, 0, false); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, 0, true); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, 0, true); }
void* operator new(std::size_t n, std::align_val_t a) { return Allocate(n, static_cast<std::size_t>(a), false); }
void* operator new[](std::size_t n, std::align_val_t a) { return Allocate(n, static_cast<std::size_t>(a), false); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return Allocate(n, static_cast<std::size_t>(a), true);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return Allocate(n, static_cast<std::size_t>(a), true);
}

// Every delete form ends in std::free, which releases blocks from both malloc and posix_memalign;
// the size and alignment arguments are ignored.
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }

namespace alloctest {

HeapUse Measure(const std::function<void()>& run) {
    const std::size_t allocations = g_allocations;
    const std::size_t frees = g_frees;
    run();
    return {g_allocations - allocations, g_frees - frees};
}

FailingAllocation::FailingAllocation(std::size_t n) {
    g_failCountdown = n;
    g_fired = false;
}

FailingAllocation::~FailingAllocation() {
    g_failCountdown = 0;
    g_failureObserver = nullptr;
}

void FailingAllocation::OnFailure(void (*observer)()) { g_failureObserver = observer; }

bool FailingAllocation::Fired() const { return g_fired; }

std::vector<FailedRun> SweepAllocationFailures(const std::function<void()>& run, std::size_t limit) {
    std::vector<FailedRun> runs;
    for (std::size_t n = 1; n <= limit; ++n) {
        FailedRun record{n, false, false, {}};
        record.use = Measure([&] {
            FailingAllocation fail(n);
            try {
                run();
            } catch (const std::bad_alloc&) {
                record.threw = true;
            }
            // Read before the FailingAllocation is destroyed at the end of the lambda, since its
            // destructor disarms it.
            record.fired = fail.Fired();
        });
        runs.push_back(record);
        // A run that never reached allocation n needs fewer than n allocations, so a larger n
        // would fail nothing; that run is kept as the last entry.
        if (!record.fired) {
            break;
        }
    }
    return runs;
}

}  // namespace alloctest
