# The flags Debian builds its programs with, as dpkg-buildflags gives them
# with all of its hardening on (the stack protector, fortified C library
# calls, format checks, relocations made read-only and bound at start), for
# folio-bind and folio-print and the libraries of ours that go into them:
# the programs of the package that are linked with the system's libraries.
# The build type still chooses -O and -g. Nothing is added where
# dpkg-buildflags is missing, in the checked builds (the sanitizers want
# the plain calls), with another compiler, or without optimisation (which
# fortifying needs).
function(folio_debian_flags)
  if(FOLIO_SANITIZE OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_BUILD_TYPE STREQUAL "Debug")
    return()
  endif()
  find_program(FOLIO_DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT FOLIO_DPKG_BUILDFLAGS)
    return()
  endif()
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
      ${FOLIO_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O.*|g)$")
    set(${kind} ${flags})
  endforeach()
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE ${CPPFLAGS} ${CXXFLAGS})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE ${LDFLAGS})
    endif()
  endforeach()
endfunction()
