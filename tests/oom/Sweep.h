// Out-of-memory sweeps over the reference world: an attempt runs with its
// first allocation failing, then its second, and so on, until an attempt
// needs no failure; after each, a check runs with nothing failing. The
// program replaces the global allocation functions (FailingAllocator.cpp),
// so a module loaded with dlopen fails too. LeakSanitizer (the sanitizer
// build) checks at exit that nothing a failed attempt made was lost.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <new>
#include <string>

#include "FailingAllocator.h"
#include "host/Server.h"
#include "host/World.h"

// Runs attempt() with its n-th allocation failing, for n = 1, 2, ...;
// std::bad_alloc out of it is expected. After each attempt, check(threw)
// runs with nothing failing; threw: the failure came out of the attempt
// (the host's), rather than being handled inside (the module ends the
// callback that ran out of memory, and with it that look). onFailure, when
// given, is called at each failing allocation. Stops after the first
// attempt that needed no failure, or at the first check that failed (one
// report, not thousands).
// The number of attempts in which an allocation failed.
inline std::size_t SweepFailures(const std::function<void()>& attempt,
                                 const std::function<void(bool threw)>& check,
                                 void (*onFailure)() = nullptr, std::size_t limit = 200000) {
    for (std::size_t n = 1; n <= limit; ++n) {
        bool fired = false;
        bool threw = false;
        {
            alloctest::FailingAllocation fail(n);
            fail.OnFailure(onFailure);
            try {
                attempt();
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            fired = fail.Fired();
        }
        {
            SCOPED_TRACE("after allocation " + std::to_string(n) + " failed" + (threw ? " in the host" : ""));
            check(threw);
        }
        if (!fired || ::testing::Test::HasFailure()) return fired ? n : n - 1;
    }
    ADD_FAILURE() << "the attempt still allocates after " << limit << " allocations";
    return limit;
}

// A world for sweeps: many attempts come from one player's client at
// once, so the flood limit is off.
inline refhost::WorldSettings SweepWorldSettings() {
    refhost::WorldSettings settings;
    settings.floodLimit.enabled = false;
    return settings;
}
