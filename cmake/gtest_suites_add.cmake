# Run by CTest as it starts (see gtest_suites.cmake): lists the program's suites and adds one test
# for each. Set before: TARNWICK_SUITES_PROGRAM, _PREFIX, _LABELS, _LOCK, _ENVIRONMENT, _OUT and
# _DIR (the working folder).
set(program "${TARNWICK_SUITES_PROGRAM}")
set(lines "")
if(NOT EXISTS "${program}")
  # Not built: one test that fails and says so, rather than no tests at all.
  string(APPEND lines "add_test([==[${TARNWICK_SUITES_PREFIX}.NOT_BUILT]==] [==[${program}]==])\n")
else()
  execute_process(COMMAND "${program}" --gtest_list_tests
    WORKING_DIRECTORY "${TARNWICK_SUITES_DIR}"
    OUTPUT_VARIABLE listing ERROR_VARIABLE listing_err RESULT_VARIABLE status TIMEOUT 60)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} --gtest_list_tests failed (${status}):\n${listing}${listing_err}")
  endif()
  string(REPLACE "\n" ";" listing "${listing}")
  set(properties LABELS "${TARNWICK_SUITES_LABELS}" WORKING_DIRECTORY "${TARNWICK_SUITES_DIR}")
  if(TARNWICK_SUITES_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${TARNWICK_SUITES_ENVIRONMENT}")
  endif()
  if(TARNWICK_SUITES_LOCK)
    list(APPEND properties RESOURCE_LOCK "${TARNWICK_SUITES_LOCK}")
  endif()
  set(props "")
  foreach(p IN LISTS properties)
    string(APPEND props " [==[${p}]==]")
  endforeach()
  # Suites that take far longer than the rest (a 6 GiB backup and its restore, the exports, a
  # killed writer) start first, so the short ones run beside them instead of after them.
  set(long_suites Backups ExportBuild OptionsFileKill)
  foreach(line IN LISTS listing)
    # A suite's line is "Name." at the start, maybe followed by "  # TypeParam = ..."; its cases
    # are the indented lines below it. Anything else (gtest_main's greeting) is not a suite.
    if(line MATCHES "^([^ #]+)\\.( +#.*)?$")
      set(name "${TARNWICK_SUITES_PREFIX}.${CMAKE_MATCH_1}")
      string(APPEND lines "add_test([==[${name}]==] [==[${program}]==] [==[--gtest_filter=${CMAKE_MATCH_1}.*]==])\n")
      string(APPEND lines "set_tests_properties([==[${name}]==] PROPERTIES${props})\n")
      list(FIND long_suites "${CMAKE_MATCH_1}" long)
      if(long GREATER -1)
        string(APPEND lines "set_tests_properties([==[${name}]==] PROPERTIES COST 500)\n")
      endif()
    endif()
  endforeach()
endif()
file(WRITE "${TARNWICK_SUITES_OUT}" "${lines}")
include("${TARNWICK_SUITES_OUT}")
