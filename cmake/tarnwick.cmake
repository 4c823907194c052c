# Helpers shared by the source, test and benchmark folders.

# How much debug information a build carries: "full" (-g), or "lines" (line tables only, -g1),
# which still names the function and line in a backtrace or a sanitizer report (without inlined
# frames) and compiles about a third faster. scripts/build and the fuzz replay take "lines" under
# CI, which only runs the tests. TARNWICK_DEBUG_FLAG is the matching g++ option.
set(TARNWICK_DEBUG_INFO full CACHE STRING "Debug information: full or lines")
set_property(CACHE TARNWICK_DEBUG_INFO PROPERTY STRINGS full lines)
if(TARNWICK_DEBUG_INFO STREQUAL "full")
  set(TARNWICK_DEBUG_FLAG -g)
elseif(TARNWICK_DEBUG_INFO STREQUAL "lines")
  set(TARNWICK_DEBUG_FLAG -g1)
else()
  message(FATAL_ERROR "TARNWICK_DEBUG_INFO is full or lines, not ${TARNWICK_DEBUG_INFO}")
endif()

# How hard a build optimises: "release" keeps each part's own level (the launcher and the benchmarks
# at the build type's -O2, the test programs and the command rows at -O1); "debug" builds the
# launcher's code, the fake services and the benchmarks at -Og, which still inlines and keeps them
# quick enough for every test, in about half the compile time of -O2, and the test programs' own
# sources at -O0 (a third less than -O1: they only drive the launcher's code). scripts/build takes
# "debug" under CI, which builds from nothing only to run the tests; a build whose speed matters (a
# release, the benchmarks) keeps "release". TARNWICK_TEST_OPT_FLAG is the test programs' level.
set(TARNWICK_OPTIMIZE release CACHE STRING "Optimisation: release (each part's own level) or debug (-Og, tests -O0)")
set_property(CACHE TARNWICK_OPTIMIZE PROPERTY STRINGS release debug)
if(TARNWICK_OPTIMIZE STREQUAL "release")
  set(TARNWICK_TEST_OPT_FLAG -O1)
elseif(TARNWICK_OPTIMIZE STREQUAL "debug")
  set(TARNWICK_TEST_OPT_FLAG -O0)
  foreach(config RELWITHDEBINFO RELEASE)
    string(REGEX REPLACE "-O[0-3s]" "-Og" CMAKE_CXX_FLAGS_${config} "${CMAKE_CXX_FLAGS_${config}}")
  endforeach()
else()
  message(FATAL_ERROR "TARNWICK_OPTIMIZE is release or debug, not ${TARNWICK_OPTIMIZE}")
endif()

# Collects the sources of one folder tree, so adding a file needs no edit here.
function(tarnwick_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Precompiled headers: most of a translation unit's compile time here goes to parsing the same
# standard and library headers (nlohmann's JSON, the record macros, the standard containers, chrono
# and filesystem, and the coroutine half of Asio that every command row pulls in), so each group of
# targets compiles them once. Precompiled headers are force-included
# in every unit of the target, which changes nothing for code that already includes them.
set(TARNWICK_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstdio> <cstring> <expected> <filesystem> <functional>
  <map> <memory> <mutex> <optional> <set> <string> <string_view> <system_error> <thread> <utility> <vector>
  <nlohmann/json.hpp> <boost/asio/any_io_executor.hpp> <boost/asio/awaitable.hpp> <boost/asio/co_spawn.hpp>
  <boost/asio/io_context.hpp> <boost/asio/post.hpp> <boost/asio/this_coro.hpp> <boost/asio/use_awaitable.hpp>)
