# Run by an install before it writes anything (from BUILD/install_check.cmake,
# which sets FOLIO_INSTALLS, the files this install puts in place below the
# prefix, and FOLIO_MANIFEST, the list of what installs from this build put
# in place). A file that is there already and is not on that list is not
# ours to replace: the install stops with one line, and nothing is written.
# Otherwise the folders the install is about to make are added to the list,
# so that an uninstall takes them away again, and no other.
# The install CPack makes to pack the Debian package is none of this.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
if(root MATCHES "/_CPack_Packages/")
  return()
endif()

set(listed "")
if(EXISTS "${FOLIO_MANIFEST}")
  file(STRINGS "${FOLIO_MANIFEST}" entries)
  foreach(entry IN LISTS entries)
    cmake_path(SET entry NORMALIZE "${entry}")
    list(APPEND listed "${entry}")
  endforeach()
endif()

set(made "")
foreach(name IN LISTS FOLIO_INSTALLS)
  cmake_path(SET file NORMALIZE "${root}/${name}")
  list(FIND listed "${file}" ours)
  if((EXISTS "${file}" OR IS_SYMLINK "${file}") AND ours EQUAL -1)
    message(FATAL_ERROR "make install: will not replace ${file}: no install from this build put it there "
      "(remove it, or install with another PREFIX)")
  endif()
  cmake_path(GET file PARENT_PATH folder)
  while(NOT EXISTS "${folder}")
    list(APPEND made "${folder}/")
    cmake_path(GET folder PARENT_PATH folder)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES made)
foreach(folder IN LISTS made)
  file(APPEND "${FOLIO_MANIFEST}" "${folder}\n")
endforeach()
