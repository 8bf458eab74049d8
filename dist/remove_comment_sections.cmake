# Run by CPack once the package's files are installed, stripped, into its staging folder: every ELF
# file there loses its .comment section.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file IN LISTS staged)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  execute_process(COMMAND "${CPACK_QUIVERLEAF_OBJCOPY}" --remove-section=.comment "${file}"
                  RESULT_VARIABLE removed)
  if(NOT removed EQUAL 0)
    message(FATAL_ERROR "${CPACK_QUIVERLEAF_OBJCOPY} could not take the .comment section out of ${file}")
  endif()
endforeach()
