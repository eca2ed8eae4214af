# Run by CPack on the staged files before it makes the packages: compresses the manual pages
# and the changelogs with gzip -9n, as Debian packages ship them.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(FILTER staged INCLUDE REGEX "/share/man/man[1-9]/[^/]+\\.[1-9]$|/share/doc/[^/]+/changelog$")
foreach(doc IN LISTS staged)
  execute_process(COMMAND gzip -9nf ${doc} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${doc} failed")
  endif()
endforeach()
