# Takes away every file the installs from this build put in place, as they
# listed them, then each folder they made (listed with a / at its end),
# deepest first, where it is left empty; nothing that was there before.
# Usage: cmake -DMANIFEST=BUILD/installed_files.txt -P uninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "nothing to uninstall: ${MANIFEST} is missing (run make install first)")
endif()
file(STRINGS "${MANIFEST}" entries)
list(REMOVE_DUPLICATES entries)
set(folders "")
foreach(entry IN LISTS entries)
  if(entry MATCHES "/$")
    string(REGEX REPLACE "/$" "" folder "${entry}")
    list(APPEND folders "${folder}")
  elseif(EXISTS "${entry}" OR IS_SYMLINK "${entry}")
    message(STATUS "Removing ${entry}")
    file(REMOVE "${entry}")
  endif()
endforeach()
# Deepest first: a folder's own folder comes after it.
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
  file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
  if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}" AND NOT left)
    message(STATUS "Removing ${folder}")
    file(REMOVE_RECURSE "${folder}")
  endif()
endforeach()
file(REMOVE "${MANIFEST}")
