# Debian packages made by CPack: morva (the formatter, free of run-time dependencies beyond the
# C library, with its manual page, guide, examples, editor and shell files) and morva-view (the
# viewer, whose Depends are worked out from the libraries it links).

# Each package carries the copyright file and the changelog that Debian expects in its doc folder.
foreach(pkg morva morva-view)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_CURRENT_LIST_DIR}/changelog
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${pkg} COMPONENT ${pkg})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morva)
set(CPACK_PACKAGE_VENDOR "the MORVA developers")
set(CPACK_PACKAGE_CONTACT "the MORVA developers <morva@example.org>")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL morva)
if(TARGET morva-view)
  list(APPEND CPACK_COMPONENTS_ALL morva-view)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
find_program(MORVA_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(MORVA_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps not found: the packages will have no Depends (Debian: dpkg-dev)")
endif()

set(CPACK_DEBIAN_MORVA_PACKAGE_NAME morva)
set(CPACK_DEBIAN_MORVA_PACKAGE_SUGGESTS morva-view)
set(CPACK_DEBIAN_MORVA_DESCRIPTION
    "batch text formatter for documents with two-letter dot commands
MORVA reads plain text files in which a line that begins with a period is a
two-letter formatting command and every other line is text. It fills and
justifies the text, centres lines, paginates with headers and footers, and
sends the result to the console, a file, the printer or a serial port as one
printer stream: text, overstrikes, underlines, form feeds and raw printer
codes. Macros with arguments, substitution strings, registers, diversions
to files, included files and tables of printer codes build on it.
.
This package holds the formatter, its manual page, a user's guide written in
MORVA itself, examples, and support for Vim, Emacs and bash.")

set(CPACK_DEBIAN_MORVA-VIEW_PACKAGE_NAME morva-view)
set(CPACK_DEBIAN_MORVA-VIEW_PACKAGE_SUGGESTS morva)
# The viewer draws with the DejaVu fonts, which it finds through fontconfig at run time: no
# library names them, so they are declared here (the linked libraries are added after them).
set(CPACK_DEBIAN_MORVA-VIEW_PACKAGE_DEPENDS fonts-dejavu-core)
set(CPACK_DEBIAN_MORVA-VIEW_DESCRIPTION
    "viewer for the printer streams of MORVA, on the terminal or as PDF
morva-view reads what the MORVA formatter sends to a printer and shows the
pages as the printer would print them: on a terminal with bold, underlined
and struck-through characters, or as a PDF with every strike at its place,
ready for an ordinary print queue.")

# Debian compresses manual pages and changelogs; a plain install keeps them as they are.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/compress-docs.cmake)

include(CPack)
