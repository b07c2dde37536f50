# kadrin_add_test(<name> SOURCES <files...> LIBS <libraries...>)
# One GoogleTest binary per area, registered with CTest. Tests get a private HOME and
# XDG_CONFIG_HOME so they never touch the real user's settings.
include(GoogleTest)
function(kadrin_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(_home ${CMAKE_BINARY_DIR}/test-home/${name})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/Tests/Support/PrivateHome.cpp
                 ${PROJECT_SOURCE_DIR}/Tests/Support/AllocationCounter.cpp
                 ${PROJECT_SOURCE_DIR}/Tests/Support/LockCounter.cpp
                 ${PROJECT_SOURCE_DIR}/Tests/Support/SpinWaitCounter.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/Tests/Support)
  # Case tables leave out trailing fields that keep their defaults.
  target_compile_options(${name} PRIVATE -Wno-missing-field-initializers)
  # The tests' own sources are most of the build: lightly optimised and with line tables only,
  # they take about a third less to compile (and their objects half the room), while the
  # product code they link keeps its own flags and stack traces keep their lines.
  target_compile_options(${name} PRIVATE "$<$<CONFIG:RelWithDebInfo>:-O1;-g1>")
  # kadrin_core: the allocation counter observes its allocator.
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kadrin_core GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE KADRIN_TEST_HOME="${_home}")
  # The lock counter's functions must be the ones a plug-in module loaded later binds to, even
  # where no library the binary links names them.
  foreach(_lock pthread_mutex_lock pthread_mutex_unlock pthread_mutex_timedlock pthread_rwlock_rdlock
                pthread_rwlock_wrlock pthread_cond_wait pthread_cond_timedwait pthread_cond_clockwait sem_wait sem_timedwait
                pthread_spin_lock)
    target_link_options(${name} PRIVATE "LINKER:--export-dynamic-symbol=${_lock}")
  endforeach()
  target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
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
