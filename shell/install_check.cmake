# Installs the build tree under a scratch prefix and checks that the program and its
# manual page land in the usual places, the program stripped.
# Run as: cmake -DBUILD=<build dir> -DREADELF=<readelf> -P install_check.cmake
set(prefix ${BUILD}/install-check)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(file bin/varno share/man/man1/varno.1)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
# Stripped: no symbol table, no debugging information.
execute_process(COMMAND ${READELF} -S ${prefix}/bin/varno OUTPUT_VARIABLE sections
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf failed on the installed program: ${status}")
endif()
if(sections MATCHES "\\.symtab|\\.debug_")
  message(FATAL_ERROR "the installed program is not stripped")
endif()
file(REMOVE_RECURSE ${prefix})
