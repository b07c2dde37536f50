# kadrin_add_test(<name> SOURCES <files...> LIBS <libraries...>)
# One GoogleTest binary per area, registered with CTest. Tests get a private HOME and
# XDG_CONFIG_HOME so they never touch the real user's settings.
include(GoogleTest)
function(kadrin_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(_home ${CMAKE_BINARY_DIR}/test-home/${name})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/Tests/Support/PrivateHome.cpp
                 ${PROJECT_SOURCE_DIR}/Tests/Support/AllocationCounter.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/Tests/Support)
  # Case tables leave out trailing fields that keep their defaults.
  target_compile_options(${name} PRIVATE -Wno-missing-field-initializers)
  # kadrin_core: the allocation counter observes its allocator.
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kadrin_core GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE KADRIN_TEST_HOME="${_home}")
  if(KADRIN_SANITIZE STREQUAL "address,undefined")
    # The tests' own sources get the address checks only: the product code they link keeps both,
    # and GCC's undefined-behaviour checks make the large test sources many times slower to build.
    target_compile_options(${name} PRIVATE -fno-sanitize=undefined,float-cast-overflow)
  endif()
  set(_properties TIMEOUT 300)
  if(KADRIN_SANITIZE STREQUAL "thread")
    # Reports that belong to system libraries, each named with its reason in the file.
    list(APPEND _properties ENVIRONMENT
         "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/Tests/Support/ThreadSanitizer.supp")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${_properties})
endfunction()

# kadrin_add_benchmark(<name> SOURCES <files...> LIBS <libraries...>): built, never run by CI.
function(kadrin_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # Bench/Support: what several benchmarks share (a run's own settings folders).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/Bench/Support)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
