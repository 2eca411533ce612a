#pragma once
// Counts heap allocations made while counting is switched on. The program that links
// alloc_counter.cpp has the global operator new replaced by a counting one.

#include <cstdint>

namespace kelvara::test {

void startCountingAllocations();
// Stops counting and returns the number of allocations since the start.
std::int64_t stopCountingAllocations();

// Counts for the life of the scope.
class AllocationScope {
public:
    AllocationScope() { startCountingAllocations(); }
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;
    ~AllocationScope() {
        if (!stopped_) stopCountingAllocations();
    }
    std::int64_t stop() {
        stopped_ = true;
        return stopCountingAllocations();
    }

private:
    bool stopped_ = false;
};

}  // namespace kelvara::test
