// Counting heap allocations during a measured region, and telling the
// reader's own allocations from those of the emulated PC and the host.
//
// The global operator new of the benchmark program counts while counting
// is on. Each counted allocation walks its call stack outwards to the
// first function of the program's own namespaces: one of the reader
// (viewer, screen, present, navigate, print) makes it the reader's; one of
// the PC or the host (pc, host) makes it theirs.
#pragma once

#include <cstdint>

namespace bench {

struct AllocCounts {
    std::uint64_t reader = 0;  // made inside the reader's code
    std::uint64_t other = 0;   // made by the emulated PC, the host or the benchmark
};

void startCounting();
AllocCounts stopCounting();

}  // namespace bench
