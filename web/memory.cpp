// The block copy and fill that the compiler calls for structure copies and
// large clears: single bulk-memory instructions of the WebAssembly machine.
#include <cstring>

extern "C" {

void* memcpy(void* to, const void* from, size_t count) {
    __builtin_memcpy(to, from, count);
    return to;
}

void* memset(void* to, int value, size_t count) {
    __builtin_memset(to, value, count);
    return to;
}

}
