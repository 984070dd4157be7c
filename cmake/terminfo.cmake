# The built-in terminal descriptions: the compiled terminfo entries of the
# common terminals, copied from this machine's database when Folio is built
# (the Debian package ncurses-base has them). Defines FOLIO_TERMINFO_CPP.
set(FOLIO_BUILTIN_TERMINALS xterm-256color xterm screen tmux-256color linux vt100)
set(FOLIO_TERMINFO_FOLDERS /etc/terminfo /lib/terminfo /usr/share/terminfo /usr/lib/terminfo)
set(entries "")
set(files "")
foreach(name IN LISTS FOLIO_BUILTIN_TERMINALS)
  string(SUBSTRING ${name} 0 1 first)
  unset(entry)
  find_file(entry ${name} PATHS ${FOLIO_TERMINFO_FOLDERS} PATH_SUFFIXES ${first} NO_DEFAULT_PATH NO_CACHE)
  if(NOT entry)
    message(FATAL_ERROR "no terminfo entry for ${name}: install the Debian package ncurses-base")
  endif()
  list(APPEND entries "${name}=${entry}")
  list(APPEND files ${entry})
endforeach()
list(JOIN entries "|" entries)
set(FOLIO_TERMINFO_CPP ${CMAKE_BINARY_DIR}/generated/terminfo_builtin.cpp)
add_custom_command(
  OUTPUT ${FOLIO_TERMINFO_CPP}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${FOLIO_TERMINFO_CPP} "-DENTRIES=${entries}" -P ${CMAKE_SOURCE_DIR}/cmake/embed_terminfo.cmake
  VERBATIM
  DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/embed_terminfo.cmake
  COMMENT "Copying the built-in terminal descriptions")
