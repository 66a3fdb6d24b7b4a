# Shared helpers for the components' CMakeLists.

# quor_add_gtest(NAME SOURCES src... [LIBS lib...] [SYSTEM | TORTURE] [ENV VAR=VALUE...]
#                [TIMEOUT SECONDS])
#   A GoogleTest executable whose cases each become one CTest test.
#   Unit tests (the default) carry the label "unit";
#   SYSTEM tests (processes, namespaces, the kernel host) carry the label "system";
#   TORTURE tests (long runs of crashes and restarts) carry the label "torture" and run in
#   the default build only.  System and torture tests need root: run as another user, each
#   program skips its tests with the reason (tests/harness/needs_root.cc).  TIMEOUT gives
#   each case a limit of its own (the presets' 600 s otherwise).
#   THREADS: the program tests multi-threaded daemons and is run by `make test-tsan`
#   under ThreadSanitizer: its label gets "_threads" ("system_threads", which `-L system`
#   still selects), and the target quor_thread_tests builds it.
function(quor_add_gtest name)
  cmake_parse_arguments(T "SYSTEM;TORTURE;THREADS" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  if(T_TORTURE OR T_SYSTEM)
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:quor_test_needs_root>)
  endif()
  if(T_TORTURE)
    set(label torture)
  elseif(T_SYSTEM)
    set(label system)
  else()
    set(label unit)
  endif()
  set(env QUOR_BUILD_DIR=${CMAKE_BINARY_DIR} QUOR_SOURCE_DIR=${CMAKE_SOURCE_DIR} ${T_ENV})
  # The environment travels as a launcher (env VAR=VALUE ...): a list-valued ENVIRONMENT
  # property does not survive gtest_discover_tests' argument handling.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${env}")
  if(T_THREADS)
    string(APPEND label _threads)
    set_property(GLOBAL APPEND PROPERTY QUOR_THREAD_TESTS ${name})
  endif()
  set(properties LABELS ${label})
  if(T_TIMEOUT)
    list(APPEND properties TIMEOUT ${T_TIMEOUT})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${properties}
    DISCOVERY_TIMEOUT 30)
endfunction()

# quor_add_bench(NAME SOURCES src... [LIBS lib...]): a Google Benchmark executable,
# built with everything else and run by `make bench`.
function(quor_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY QUOR_BENCHMARKS ${name})
endfunction()

# quor_sigterm_leak_check(TARGET...): programs whose SIGTERM keeps its default action
# (no handler, not ignored, no sigwait of their own) get the leak checker's check when
# SIGTERM stops them, in the sanitizer build; elsewhere nothing changes.  See
# cmake/sigterm_leak_check.c for how, and for what such a program must not do.
function(quor_sigterm_leak_check)
  if(QUOR_SANITIZE)
    foreach(target ${ARGN})
      target_sources(${target} PRIVATE $<TARGET_OBJECTS:quor_sigterm_leak_check>)
    endforeach()
  endif()
endfunction()
