# Installing Folio as any program is installed (make install, cmake --install,
# with PREFIX or --prefix and DESTDIR), and its Debian package (make package):
# the programs for users, their manual pages, the README and the built-in
# guide's source. cmake/uninstall.cmake takes away what the installs put in
# place, from the list they leave in BUILD/installed_files.txt.
include(GNUInstallDirs)

install(TARGETS folio folio-bind folio-print RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The debug information only when asked for: cmake --install BUILD --component debug.
# gdb looks for it under lib/debug, by the path of the program.
install(FILES ${CMAKE_BINARY_DIR}/folio.debug DESTINATION ${CMAKE_INSTALL_LIBDIR}/debug${CMAKE_INSTALL_FULL_BINDIR}
  COMPONENT debug EXCLUDE_FROM_ALL OPTIONAL)

# The web page, where folio-bind --html finds it from the program's folder.
install(FILES ${CMAKE_BINARY_DIR}/folio.html DESTINATION ${CMAKE_INSTALL_DATADIR}/folio)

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
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/data/guide.folio DESTINATION ${CMAKE_INSTALL_DOCDIR})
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
install(FILES ${CMAKE_SOURCE_DIR}/doc/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME folio)

# Last of the install rules: the files put in place, as they are on disk
# (below DESTDIR; CMake's own install_manifest.txt leaves DESTDIR out), added
# to the list of every install from this build. The install that CPack
# makes to pack the Debian package is none of them.
install(CODE "set(FOLIO_INSTALLED_FILES \"${CMAKE_BINARY_DIR}/installed_files.txt\")")
install(CODE [[
  set(installed "")
  foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    if(NOT "$ENV{DESTDIR}${file}" MATCHES "/_CPack_Packages/")
      string(APPEND installed "$ENV{DESTDIR}${file}\n")
    endif()
  endforeach()
  file(APPEND "${FOLIO_INSTALLED_FILES}" "${installed}")
]])
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/installed_files.txt -P ${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake
  VERBATIM)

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
