// Read before anything else when the reader is built as one self-contained
// program on musl's C library (cmake/static_reader.cmake). The C++ headers
// of the compiler were set up for glibc; the reader uses only the parts that
// live wholly in the headers (strings, vectors, arrays, algorithms), and
// these few names from glibc are all those headers ask of the C library.
#pragma once

// glibc's version test, asked by the headers' Linux set-up: this is not glibc.
#define __GLIBC_PREREQ(major, minor) 0
#include <bits/c++config.h>
// Waits with a chosen clock, which musl does not have; the reader has one
// thread and never waits on one.
#undef _GLIBCXX_USE_PTHREAD_COND_CLOCKWAIT
#undef _GLIBCXX_USE_PTHREAD_MUTEX_CLOCKLOCK
#undef _GLIBCXX_USE_PTHREAD_RWLOCK_CLOCKLOCK

#include <locale.h>
// The locale type and character classes of the C++ locale's declarations,
// which the reader never instantiates.
typedef locale_t __locale_t;
enum {
    _ISupper = 1 << 8, _ISlower = 1 << 9, _ISalpha = 1 << 10, _ISdigit = 1 << 11,
    _ISxdigit = 1 << 12, _ISspace = 1 << 13, _ISprint = 1 << 14, _ISgraph = 1 << 15,
    _ISblank = 1 << 0, _IScntrl = 1 << 1, _ISpunct = 1 << 2, _ISalnum = 1 << 3,
};
