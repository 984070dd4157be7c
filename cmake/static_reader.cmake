# The program people run and bind, as one self-contained file: linked
# statically with musl's C library (the Debian package musl-dev), without
# the C++ library (the reader uses only what the C++ headers hold, and
# src/host/static/ gives the rest), with the built-in terminal
# descriptions; stripped, its debug information kept beside it in
# folio.debug. Plain static, not static-pie: the loader has nothing to
# relocate and ldd calls it "not a dynamic executable" (of a static-pie
# file it says "statically linked"); the stack, heap and mappings are still
# placed at random by the kernel. The sources are compiled a second time
# for it; the tests link the same sources built on glibc.
# Uses FOLIO_PC_SOURCES, FOLIO_READER_SOURCES, FOLIO_TERMINAL_SOURCES,
# FOLIO_TERMINFO_CPP; defines the target folio.

file(GLOB FOLIO_STATIC_SOURCES CONFIGURE_DEPENDS src/host/static/*.cpp)

set(FOLIO_MUSL_INCLUDE /usr/include/${CMAKE_SYSTEM_PROCESSOR}-linux-musl)
set(FOLIO_MUSL_LIB /usr/lib/${CMAKE_SYSTEM_PROCESSOR}-linux-musl)
if(NOT EXISTS ${FOLIO_MUSL_LIB}/libc.a OR NOT EXISTS ${FOLIO_MUSL_INCLUDE}/stdio.h)
  message(FATAL_ERROR "musl is missing: install the Debian package musl-dev")
endif()

# The compiler's own headers and start-up files: its C++ headers first,
# then its built-in headers, then musl's C headers in place of glibc's.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include OUTPUT_VARIABLE gcc_include
  OUTPUT_STRIP_TRAILING_WHITESPACE)
set(cxx_include "")
foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
  if(dir MATCHES "/c\\+\\+/")
    list(APPEND cxx_include "SHELL:-isystem ${dir}")
  endif()
endforeach()
foreach(file crtbeginT.o crtend.o libgcc.a)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${file} OUTPUT_VARIABLE path
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(MAKE_C_IDENTIFIER ${file} id)
  set(gcc_${id} ${path})
endforeach()

set(FOLIO_MANUSCRIPT_CPP ${CMAKE_BINARY_DIR}/generated/manuscript_data.cpp)
add_executable(folio src/main.cpp ${FOLIO_STATIC_SOURCES} ${FOLIO_PC_SOURCES} ${FOLIO_READER_SOURCES}
  ${FOLIO_TERMINAL_SOURCES} ${FOLIO_TERMINFO_CPP} ${FOLIO_MANUSCRIPT_CPP})
add_dependencies(folio folio_manuscript)
target_include_directories(folio PRIVATE src)
# Its --version names the C library it carries.
target_compile_definitions(folio PRIVATE "FOLIO_VERSION=\"${PROJECT_VERSION}\"" FOLIO_CARRIES_MUSL)
target_compile_options(folio PRIVATE -nostdinc ${cxx_include} "SHELL:-isystem ${gcc_include}"
  "SHELL:-isystem ${FOLIO_MUSL_INCLUDE}" "SHELL:-include ${CMAKE_SOURCE_DIR}/src/host/static/static_cxx_config.hpp"
  -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables)
# The terminal descriptions are read once: small beats fast there. The
# screen writer's code runs for each changed cell of a frame, and is built
# for speed, as the rest.
set_source_files_properties(${FOLIO_TERMINFO_CPP} TARGET_DIRECTORY folio PROPERTIES COMPILE_OPTIONS -Os)
target_link_options(folio PRIVATE -static -nostdlib -Wl,--gc-sections
  ${FOLIO_MUSL_LIB}/crt1.o ${FOLIO_MUSL_LIB}/crti.o ${gcc_crtbeginT_o})
target_link_libraries(folio PRIVATE -Wl,--start-group ${FOLIO_MUSL_LIB}/libc.a ${gcc_libgcc_a} -Wl,--end-group
  ${gcc_crtend_o} ${FOLIO_MUSL_LIB}/crtn.o)
add_custom_command(TARGET folio POST_BUILD
  COMMAND ${CMAKE_OBJCOPY} --only-keep-debug folio folio.debug
  COMMAND ${CMAKE_OBJCOPY} --strip-all --remove-section=.comment --add-gnu-debuglink=folio.debug folio
  WORKING_DIRECTORY $<TARGET_FILE_DIR:folio>
  COMMENT "Stripping folio, its debug information in folio.debug"
  VERBATIM)
