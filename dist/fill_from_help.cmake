# Fills the method and post-format lists of the manual page and of the bash completion from the
# built program's `--help`, so neither can drift from the method catalogue.
# Run with cmake -P and:
#   PROGRAM     the built quiverleaf
#   MAN_IN, MAN_OUT, BASH_IN, BASH_OUT   the templates and the files to write
#   PROJECT_VERSION, QUIVERLEAF_RELEASE_DATE   for the manual page's title line
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help ended with status ${status}")
endif()
string(REPLACE "\r" "" help "${help}")
string(REPLACE ";" "\\;" help "${help}")
string(REPLACE "\n" ";" lines "${help}")

# The lists are the "  N  name" lines under their headings.
set(section "")
set(count_methods 0)
set(count_formats 0)
set(QUIVERLEAF_METHOD_ENTRIES "")
set(QUIVERLEAF_FORMAT_ENTRIES "")
set(QUIVERLEAF_METHOD_ROWS ".PD 0")
set(QUIVERLEAF_FORMAT_ROWS ".PD 0")
foreach(line IN LISTS lines)
  if(line STREQUAL "Methods (MethodIndex):")
    set(section METHOD)
  elseif(line STREQUAL "Post formats (PostFormat):")
    set(section FORMAT)
  elseif(section AND line MATCHES "^ +([0-9]+)  (.+)$")
    set(number "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    string(REPLACE "'" "'\\''" quoted "${name}")
    string(APPEND QUIVERLEAF_${section}_ENTRIES "        '${number}:${quoted}'\n")
    # roff: a backslash is \e, a hyphen \-, and a line never starts a request.
    string(REPLACE "\\" "\\e" roff "${name}")
    string(REPLACE "-" "\\-" roff "${roff}")
    string(APPEND QUIVERLEAF_${section}_ROWS "\n.IP \\fB${number}\\fR 4\n\\&${roff}")
    if(section STREQUAL METHOD)
      math(EXPR count_methods "${count_methods} + 1")
    else()
      math(EXPR count_formats "${count_formats} + 1")
    endif()
  else()
    set(section "")
  endif()
endforeach()
if(count_methods EQUAL 0 OR count_formats EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help lists no methods or no post formats")
endif()
string(STRIP "${QUIVERLEAF_METHOD_ENTRIES}" QUIVERLEAF_METHOD_ENTRIES)
string(STRIP "${QUIVERLEAF_FORMAT_ENTRIES}" QUIVERLEAF_FORMAT_ENTRIES)
set(QUIVERLEAF_METHOD_ENTRIES "        ${QUIVERLEAF_METHOD_ENTRIES}")
set(QUIVERLEAF_FORMAT_ENTRIES "        ${QUIVERLEAF_FORMAT_ENTRIES}")
string(APPEND QUIVERLEAF_METHOD_ROWS "\n.PD")
string(APPEND QUIVERLEAF_FORMAT_ROWS "\n.PD")

configure_file("${MAN_IN}" "${MAN_OUT}" @ONLY)
configure_file("${BASH_IN}" "${BASH_OUT}" @ONLY)
# configure_file leaves an unchanged file alone; the build compares times, so mark them as made.
file(TOUCH "${MAN_OUT}" "${BASH_OUT}")
