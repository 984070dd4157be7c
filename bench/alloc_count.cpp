/*
 * Replaces the global operator new and delete so that heap allocations can be counted between
 * startCounting and stopCounting. The forms of new defined here go through counted, which, while
 * the flag is up, has attribute raise one of two totals before malloc supplies the memory. With
 * the flag down no stack is walked.
 */
#include "alloc_count.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace bench {
namespace {

bool counting = false;
thread_local bool inside = false;  // the walk itself allocates through malloc only
AllocCounts counts;

bool startsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// Which side the nearest project function on the stack belongs to.
void attribute() {
    void* frames[64];
    int n = backtrace(frames, 64);
    for (int i = 1; i < n; ++i) {
        Dl_info info;
        if (dladdr(frames[i], &info) == 0 || info.dli_sname == nullptr) continue;
        int status = 0;
        char* name = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        // A name that does not demangle, such as a plain C symbol, is compared as it stands.
        const char* shown = status == 0 && name ? name : info.dli_sname;
        bool reader = startsWith(shown, "viewer::") || startsWith(shown, "screen::") ||
                      startsWith(shown, "present::") || startsWith(shown, "navigate::") ||
                      startsWith(shown, "print::");
        bool other = startsWith(shown, "pc::") || startsWith(shown, "host::") || startsWith(shown, "bench::");
        // Freed only after the comparisons, since shown may point into it; null is allowed.
        std::free(name);
        if (reader) {
            ++counts.reader;
            return;
        }
        if (other) break;
    }
    // Also reached when the 64 frames run out without a match.
    ++counts.other;
}

void* counted(std::size_t size) {
    if (counting && !inside) {
        // Keeps an operator new called during the walk from starting another walk on this thread.
        inside = true;
        attribute();
        inside = false;
    }
    // malloc(0) may return null, which would pass for a failure here.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

void startCounting() {
    if (!counting) {
        // The first backtrace loads the unwinder; not during a measurement.
        void* warm[4];
        backtrace(warm, 4);
    }
    counts = {};
    counting = true;
}

AllocCounts stopCounting() {
    counting = false;
    return counts;
}

}  // namespace bench

void* operator new(std::size_t size) { return bench::counted(size); }
void* operator new[](std::size_t size) { return bench::counted(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // bad_alloc must not leave a noexcept function, or the program terminates.
    try {
        return bench::counted(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return bench::counted(size);
    } catch (...) {
        return nullptr;
    }
}
// Pairs with the malloc in counted.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
