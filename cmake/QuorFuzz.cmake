# quor_add_fuzz(NAME SOURCES src... [LIBS lib...] CORPUS dir [MAX_LEN n] [SECONDS n]
#               [LOADS_SHARED])
#   A libFuzzer target over one reader of outside bytes, built with clang and
#   -fsanitize=fuzzer,address,undefined beside the main build, and a short run of it over
#   its seed corpus as a unit test (NAME_run).  SOURCES are compiled with clang and so
#   instrumented: they name the reader's own files besides the target, which take the
#   place of the same objects in the LIBS the rest is linked from (built as usual).
#   The target is left out, with a note, when clang++ is not found.  LOADS_SHARED: the
#   target loads a shared library of this build, which in the sanitizer build carries the
#   system compiler's ASan runtime, not clang's; such a target is built (and its corpus
#   run, under clang's sanitizers all the same) in the default build only.
find_program(QUOR_CLANGXX NAMES clang++ clang++-14)
find_program(QUOR_CLANG NAMES clang clang-14)

function(quor_add_fuzz name)
  cmake_parse_arguments(F "LOADS_SHARED" "CORPUS;MAX_LEN;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT QUOR_CLANGXX OR NOT QUOR_CLANG)
    message(STATUS "clang not found: the fuzz target ${name} is not built")
    return()
  endif()
  if(F_LOADS_SHARED AND QUOR_SANITIZE)
    return()
  endif()
  # ThreadSanitizer's build flags cannot be mixed with AddressSanitizer's.
  if(QUOR_TSAN)
    return()
  endif()
  if(NOT F_MAX_LEN)
    set(F_MAX_LEN 4096)
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 3)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  # The build's own command lines run through clang, with the fuzzer's and the
  # sanitizers' instrumentation and with assertions kept.
  set(flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  # The checked C library calls of _FORTIFY_SOURCE would bypass AddressSanitizer's own
  # (and a target that defines a C library function of its own must see the plain one).
  # Written apart from the build's "-U_FORTIFY_SOURCE", which would absorb it.
  target_compile_options(${name} PRIVATE ${flags} -fno-omit-frame-pointer -UNDEBUG
    "SHELL:-U _FORTIFY_SOURCE")
  target_link_options(${name} PRIVATE ${flags})
  set(launch ${CMAKE_SOURCE_DIR}/cmake/fuzz_compiler.sh)
  set_target_properties(${name} PROPERTIES
    C_COMPILER_LAUNCHER "${launch};${QUOR_CLANG}"
    CXX_COMPILER_LAUNCHER "${launch};${QUOR_CLANGXX}"
    C_LINKER_LAUNCHER "${launch};${QUOR_CLANG}"
    CXX_LINKER_LAUNCHER "${launch};${QUOR_CLANGXX}")
  add_test(NAME ${name}_run
    COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/run_fuzz.sh $<TARGET_FILE:${name}> ${F_CORPUS}
            ${F_SECONDS} ${F_MAX_LEN})
  set_tests_properties(${name}_run PROPERTIES LABELS unit TIMEOUT 60)
endfunction()
