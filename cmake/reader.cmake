# The reader's floors and the flags of its builds without a C++ library,
# written once for every build of the reader: the terminal's and the tests'
# (the root CMakeLists.txt), the web page's (web/) and the real PC's (dos/).
# Defines FOLIO_READER_FLOORS, FOLIO_READER_SOURCES and
# FOLIO_FREESTANDING_FLAGS.
include_guard(GLOBAL)

# The folders of src/ that are the reader, lowest floor first. Every build
# compiles them as they stand; each PC puts its own side of the seam below.
set(FOLIO_READER_FLOORS viewer screen present navigate print reader)
set(floor_patterns "")
foreach(floor IN LISTS FOLIO_READER_FLOORS)
  list(APPEND floor_patterns ${CMAKE_SOURCE_DIR}/src/${floor}/*.cpp)
endforeach()
file(GLOB FOLIO_READER_SOURCES CONFIGURE_DEPENDS ${floor_patterns})

# What clang is told for the reader in the builds without a C++ library
# (DOS and the web page), each adding its own target's flags: no
# exceptions, type information or guarded local statics, small code, and
# the few standard headers of src/freestanding in place of a library's.
set(FOLIO_FREESTANDING_FLAGS -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics -Os -std=c++20
  -Wall -Wextra -isystem ${CMAKE_SOURCE_DIR}/src/freestanding -I${CMAKE_SOURCE_DIR}/src -I${CMAKE_SOURCE_DIR})
