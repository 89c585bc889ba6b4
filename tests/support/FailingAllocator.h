// Heap use of the code under test, and allocations made to fail on purpose.
//
// A test program gets these by linking FailingAllocator.cpp, which replaces
// the global allocation functions for the whole process (a library loaded
// with dlopen included). Such a program must not replace them itself, and
// its other tests then run on the replacements too: give it its own program.
// The replacements call malloc and free, so AddressSanitizer still sees and
// leak-checks every block. Not thread-safe by design: one test thread.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace alloctest {

// Allocations and frees made while one piece of code ran.
struct HeapUse {
    std::size_t allocations = 0;
    std::size_t frees = 0;
};

HeapUse Measure(const std::function<void()>& run);

// Makes the n-th allocation from now fail (std::bad_alloc, or null for the
// nothrow forms) while it is in scope; n counts from 1.
class FailingAllocation {
public:
    explicit FailingAllocation(std::size_t n);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // True once the failure has happened.
    bool Fired() const;
    // Called at the failing allocation, before it throws (or gives null),
    // to see where it happened. It must not use operator new.
    void OnFailure(void (*observer)());
};

// One run of a sweep.
struct FailedRun {
    std::size_t failAt;  // the allocation made to fail
    bool fired;          // false: the run needed fewer allocations
    bool threw;          // std::bad_alloc came out of the run
    HeapUse use;
};

// Runs `run` with its first allocation failing, then its second, and so on,
// until a run ends before its failing allocation came; returns every run,
// that last one included. Stops after `limit` runs (the last then fired).
std::vector<FailedRun> SweepAllocationFailures(const std::function<void()>& run,
                                               std::size_t limit = 100000);

}  // namespace alloctest
