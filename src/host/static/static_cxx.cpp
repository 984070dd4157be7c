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

// musl's malloc hands freed pages back to the system at once, so the many
// short-lived strings of the host's start-up (a terminal description read
// and turned into codes) would cost two system calls each. Blocks of up to
// 2 KB come instead from classes of powers of two, carved from chunks of
// 64 KB and kept on a free list of their class when freed; larger ones go
// to malloc. Each block has its class in the 16 bytes before it, which also
// keep the alignment new promises.
constexpr std::size_t header = 16;
constexpr int classes = 8;  // 16 B .. 2 KB
constexpr std::size_t chunkSize = 64 * 1024;
constexpr unsigned char large = 0xFF;

struct FreeBlock {
    FreeBlock* next;
};
FreeBlock* freeBlocks[classes] = {};
unsigned char* chunk = nullptr;  // the rest of the chunk being carved
std::size_t chunkLeft = 0;

int classOf(std::size_t n) {
    int c = 0;
    while ((std::size_t{16} << c) < n) ++c;
    return c;
}

void* carve(std::size_t size) {
    if (chunkLeft < size) {
        chunk = static_cast<unsigned char*>(std::malloc(chunkSize));
        if (!chunk) return nullptr;
        chunkLeft = chunkSize;
    }
    void* p = chunk;
    chunk += size;
    chunkLeft -= size;
    return p;
}

void* tryAllocate(std::size_t n) {
    if (n > (std::size_t{16} << (classes - 1))) {
        auto* p = static_cast<unsigned char*>(std::malloc(n + header));
        if (!p) return nullptr;
        p[0] = large;
        return p + header;
    }
    int c = classOf(n);
    unsigned char* p;
    if (FreeBlock* f = freeBlocks[c]) {
        freeBlocks[c] = f->next;
        p = reinterpret_cast<unsigned char*>(f) - header;
    } else {
        p = static_cast<unsigned char*>(carve(header + (std::size_t{16} << c)));
        if (!p) return nullptr;
    }
    p[0] = static_cast<unsigned char>(c);
    return p + header;
}

void* allocate(std::size_t n) {
    void* p = tryAllocate(n);
    if (!p) fatal("out of memory");
    return p;
}

void release(void* block) {
    if (!block) return;
    unsigned char* p = static_cast<unsigned char*>(block) - header;
    if (p[0] == large) {
        std::free(p);
        return;
    }
    auto* f = static_cast<FreeBlock*>(block);
    f->next = freeBlocks[p[0]];
    freeBlocks[p[0]] = f;
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return tryAllocate(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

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
