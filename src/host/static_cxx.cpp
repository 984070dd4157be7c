// The few pieces of the C++ run time that the self-contained reader calls,
// in place of the C++ library, which is built for glibc. The reader has one
// thread and throws nothing: where the library would throw (memory gone, a
// string past its maximum), the program says so and ends; the terminal
// host's crash handler puts the terminal back first.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

[[noreturn]] void fatal(const char* what) {
    static const char prefix[] = "folio: ";
    ssize_t ignored = write(2, prefix, sizeof prefix - 1);
    ignored = write(2, what, std::strlen(what));
    ignored = write(2, "\n", 1);
    (void)ignored;
    std::abort();
}

void* allocate(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) fatal("out of memory");
    return p;
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace std {
[[noreturn]] void __throw_bad_alloc() { fatal("out of memory"); }
[[noreturn]] void __throw_bad_array_new_length() { fatal("out of memory"); }
[[noreturn]] void __throw_length_error(const char* what) { fatal(what); }
[[noreturn]] void __throw_logic_error(const char* what) { fatal(what); }
[[noreturn]] void __throw_out_of_range(const char* what) { fatal(what); }
[[noreturn]] void __throw_out_of_range_fmt(const char* what, ...) { fatal(what); }
[[noreturn]] void __throw_invalid_argument(const char* what) { fatal(what); }
[[noreturn]] void __throw_bad_function_call() { fatal("bad function call"); }
}  // namespace std

// Local statics are set up on first use; with one thread the guard is only
// the flag in its first byte.
extern "C" int __cxa_guard_acquire(std::uint64_t* guard) { return *reinterpret_cast<char*>(guard) == 0; }
extern "C" void __cxa_guard_release(std::uint64_t* guard) { *reinterpret_cast<char*>(guard) = 1; }
extern "C" void __cxa_guard_abort(std::uint64_t*) {}
extern "C" [[noreturn]] void __cxa_pure_virtual() { fatal("pure virtual call"); }
