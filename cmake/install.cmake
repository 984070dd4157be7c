# Installing Folio as any program is installed (make install, cmake --install,
# with PREFIX or --prefix and DESTDIR), and its Debian package (make package):
# the programs for users, their manual pages, the README and the built-in
# guide's source. cmake/uninstall.cmake takes away what the installs put in
# place, from the list they leave in BUILD/installed_files.txt (or the file
# the environment's FOLIO_INSTALL_MANIFEST names): the files, and the
# folders they made.
#
# An install replaces only what an install from this build put in place: a
# file of the same name that was there before (another program's, one the
# user wrote) stops it before anything is written, so that no uninstall
# can take that file away later.
include(GNUInstallDirs)
# Every folder an install makes is 0755, whatever the umask of whoever runs
# it: a folder that others may write would let them replace what is in it
# (the page that folio-bind --html copies, the programs themselves).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# What each install puts in place, below the prefix, by component: the check
# that runs before the first file is written reads it (install_check.cmake,
# written at the end of this file).
set(FOLIO_INSTALLS "")
set(FOLIO_DEBUG_INSTALLS "")
macro(folio_installs list folder)
  foreach(name ${ARGN})
    list(APPEND ${list} "${folder}/${name}")
  endforeach()
endmacro()
set(FOLIO_INSTALL_CHECK ${CMAKE_BINARY_DIR}/install_check.cmake)
install(SCRIPT ${FOLIO_INSTALL_CHECK})
install(SCRIPT ${FOLIO_INSTALL_CHECK} COMPONENT debug EXCLUDE_FROM_ALL)

install(TARGETS folio folio-bind folio-print RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
folio_installs(FOLIO_INSTALLS ${CMAKE_INSTALL_BINDIR} folio folio-bind folio-print)
# The debug information only when asked for: cmake --install BUILD --component debug.
# gdb looks for it under lib/debug, by the path of the program.
set(debug_folder ${CMAKE_INSTALL_LIBDIR}/debug${CMAKE_INSTALL_FULL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/folio.debug DESTINATION ${debug_folder} COMPONENT debug EXCLUDE_FROM_ALL OPTIONAL)
folio_installs(FOLIO_DEBUG_INSTALLS ${debug_folder} folio.debug)

# The web page, where folio-bind --html finds it from the program's folder.
install(FILES ${CMAKE_BINARY_DIR}/folio.html DESTINATION ${CMAKE_INSTALL_DATADIR}/folio)
folio_installs(FOLIO_INSTALLS ${CMAKE_INSTALL_DATADIR}/folio folio.html)

set(compressed "")
foreach(page folio folio-bind folio-print)
  configure_file(${CMAKE_SOURCE_DIR}/doc/${page}.1.in ${CMAKE_BINARY_DIR}/doc/${page}.1 @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/${page}.1.gz
    COMMAND gzip -9nkf ${page}.1
    DEPENDS ${CMAKE_BINARY_DIR}/doc/${page}.1
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/doc
    VERBATIM)
  list(APPEND compressed ${CMAKE_BINARY_DIR}/doc/${page}.1.gz)
endforeach()
add_custom_target(folio_manual_pages ALL DEPENDS ${compressed})
install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
folio_installs(FOLIO_INSTALLS ${CMAKE_INSTALL_MANDIR}/man1 folio.1.gz folio-bind.1.gz folio-print.1.gz)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/data/guide.folio DESTINATION ${CMAKE_INSTALL_DOCDIR})
folio_installs(FOLIO_INSTALLS ${CMAKE_INSTALL_DOCDIR} README.md guide.folio)
# The terms: Folio's licence and the notices of what the programs carry, in
# Debian's machine-readable copyright format; the changelog, in Debian's
# format (the package is native: its version is Folio's own); and the
# reasons for the two things lintian would otherwise ask about, where it
# looks for them.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.gz
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/doc/changelog > changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/doc/changelog
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/doc
  VERBATIM)
add_custom_target(folio_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/doc/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
folio_installs(FOLIO_INSTALLS ${CMAKE_INSTALL_DOCDIR} copyright changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/doc/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME folio)
folio_installs(FOLIO_INSTALLS ${CMAKE_INSTALL_DATADIR}/lintian/overrides folio)

# Last of the install rules: the files put in place, as they are on disk
# (below DESTDIR; CMake's own install_manifest.txt leaves DESTDIR out), added
# to the list of every install from this build. The install that CPack
# makes to pack the Debian package is none of them.
set(record [[
  set(installed "")
  foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    if(NOT "$ENV{DESTDIR}${file}" MATCHES "/_CPack_Packages/")
      string(APPEND installed "$ENV{DESTDIR}${file}\n")
    endif()
  endforeach()
  file(APPEND "${FOLIO_MANIFEST}" "${installed}")
]])
install(CODE "${record}")
install(CODE "${record}" COMPONENT debug EXCLUDE_FROM_ALL)
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/installed_files.txt -P ${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake
  VERBATIM)

# The check that runs first: the files each component puts in place, then
# cmake/install_check.cmake, which refuses or notes the folders it makes.
file(WRITE ${FOLIO_INSTALL_CHECK}
  "set(FOLIO_MANIFEST \"${CMAKE_BINARY_DIR}/installed_files.txt\")\n"
  "if(DEFINED ENV{FOLIO_INSTALL_MANIFEST})\n  set(FOLIO_MANIFEST \"\$ENV{FOLIO_INSTALL_MANIFEST}\")\nendif()\n"
  "set(FOLIO_INSTALLS \"${FOLIO_INSTALLS}\")\n"
  "if(CMAKE_INSTALL_COMPONENT STREQUAL \"debug\")\n  set(FOLIO_INSTALLS \"${FOLIO_DEBUG_INSTALLS}\")\nendif()\n"
  "include(\"${CMAKE_SOURCE_DIR}/cmake/install_check.cmake\")\n")

# The Debian package: the same install under /usr, its dependencies worked
# out from the programs by dpkg-shlibdeps (the Debian package dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME folio)
# The project, not a person: the address is in the reserved domain .invalid,
# as the project has no mail of its own.
set(CPACK_PACKAGE_VENDOR "The Folio authors")
set(CPACK_PACKAGE_CONTACT "The Folio authors <folio@folio.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen reader that carries its own manuscript")
set(CPACK_PACKAGE_DESCRIPTION "Folio shows the one manuscript it carries inside its own program, page by
page between a title row and a status row, on an emulated PC text screen
in the terminal. folio-bind makes a reader carrying any manuscript;
folio-print turns its printer stream into PDF.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# folio-print draws in DejaVu Sans Mono, a font and not a library, so no
# shared-library look-up finds it: its four faces come from these two.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-dejavu-extra")
set(CPACK_STRIP_FILES ON)
include(CPack)

set(static 0)
if(FOLIO_STATIC_READER)
  set(static 1)
endif()
add_test(NAME package.debian
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/check.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION} ${static})
set_tests_properties(package.debian PROPERTIES TIMEOUT 300)
add_test(NAME package.install COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/install.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
set_tests_properties(package.install PROPERTIES TIMEOUT 120)
