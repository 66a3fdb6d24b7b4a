# quor_add_kmodule(NAME SOURCES src... [LIBS lib...] [DEFINITIONS def...])
#   A kernel module for the kernel host: the shared object build/lib/NAME.so, compiled
#   as kernel code (C, -D__KERNEL__ -DMODULE, the kernel layer's headers first), with
#   every symbol hidden except those the module exports with EXPORT_SYMBOL.  Symbols
#   of modules loaded before it resolve at load time, as with insmod.  QUOR_KERNEL is
#   defined, so the codec's headers (nms/nms_mib.h) declare its kernel build, whose
#   functions knmsmsg exports.
set(QUOR_LINUX24_DIR ${CMAKE_CURRENT_LIST_DIR}/../platform/linux24)
function(quor_add_kmodule name)
  cmake_parse_arguments(K "" "" "SOURCES;LIBS;DEFINITIONS" ${ARGN})
  add_library(${name} MODULE ${K_SOURCES} ${QUOR_LINUX24_DIR}/kmodule_stub.c)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  target_include_directories(${name} BEFORE PRIVATE ${QUOR_LINUX24_DIR}/include)
  target_compile_definitions(${name} PRIVATE __KERNEL__ MODULE QUOR_KERNEL ${K_DEFINITIONS})
  # The codec's headers are generated.
  add_dependencies(${name} nmscodec_gen)
  target_link_libraries(${name} PRIVATE linux24 ${K_LIBS})
  set_property(GLOBAL APPEND PROPERTY QUOR_KMODULES ${name})
endfunction()
