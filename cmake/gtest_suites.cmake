# CTest runs a GoogleTest program one test suite per process: `tarnwick_add_suites(target ...)`.
#
# One process per test case (what gtest_discover_tests does) spent about half of CTest's time on
# starting the programs: each one loads some fifty shared libraries, about 60 ms here, and there are
# nine hundred cases. A suite's cases run in one process the way a plain run of the program runs
# them, in their declared order, and a failure names the case in the output. The suites are listed
# when CTest starts (`--gtest_list_tests`), so adding a test needs no CMake step.
#
#   tarnwick_add_suites(target LABELS label [RESOURCE_LOCK lock] [ENVIRONMENT VAR=value])
#
# The CTest name of a suite is "<target without tests_>.<Suite>" (a suite name may appear in two
# programs).
set(TARNWICK_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/gtest_suites_add.cmake")

function(tarnwick_add_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABELS;RESOURCE_LOCK;ENVIRONMENT" "")
  string(REGEX REPLACE "^tests_" "" prefix "${target}")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(TARNWICK_SUITES_PROGRAM [==[$<TARGET_FILE:${target}>]==])
set(TARNWICK_SUITES_PREFIX [==[${prefix}]==])
set(TARNWICK_SUITES_LABELS [==[${arg_LABELS}]==])
set(TARNWICK_SUITES_LOCK [==[${arg_RESOURCE_LOCK}]==])
set(TARNWICK_SUITES_ENVIRONMENT [==[${arg_ENVIRONMENT}]==])
set(TARNWICK_SUITES_OUT [==[${tests_file}]==])
set(TARNWICK_SUITES_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
include([==[${TARNWICK_SUITES_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
