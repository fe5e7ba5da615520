# Third-party libraries, all from Debian packages.
#  - GoogleTest: the packaged library natively; for the Windows cross-build it is built from the
#    sources Debian ships in /usr/src/googletest.
#  - pugixml (Linux XML reader), nlohmann-json (command-line host), Google Benchmark (bench/).
if(FELIKS_BUILD_TESTS)
  if(WIN32)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest_main)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
      add_library(GTest::gmock ALIAS gmock)
    endif()
  else()
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
endif()

if(NOT WIN32)
  find_package(pugixml REQUIRED)
  find_package(nlohmann_json 3 REQUIRED)
  find_package(Threads REQUIRED)
endif()
if(FELIKS_BUILD_BENCH AND NOT WIN32)
  find_package(benchmark REQUIRED)
endif()

# Cross-built test programs cannot be listed at build time; each runs as one test (under the
# emulator given by CMAKE_CROSSCOMPILING_EMULATOR, e.g. wine, when there is one).
if(WIN32 AND FELIKS_BUILD_TESTS)
  function(gtest_discover_tests target)
    add_test(NAME ${target} COMMAND ${target})
  endfunction()
endif()
