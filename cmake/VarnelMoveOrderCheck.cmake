# VARNEL_MOVE_ORDER_CHECK: every source of a clang build is compiled with the project's compiler
# plugin that refuses operands which both move a value and use it (Tools/move-order-check). The order
# in which a call's arguments are evaluated is unspecified, and clang and GCC differ, so such a line
# passes the tests of a clang build and breaks the program a GCC build makes: scripts/test's
# sanitizer build (clang) turns this on so that a fault of that kind fails it. The plugin is built
# here, when the build is configured, with the compiler itself and the clang development headers
# (libclang-16-dev, llvm-16-dev); a change of its source configures the build again.
option(VARNEL_MOVE_ORDER_CHECK "Refuse operands that both move and use a value (clang builds; scripts/test)" OFF)
if(NOT VARNEL_MOVE_ORDER_CHECK)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VARNEL_MOVE_ORDER_CHECK needs clang (the plugin is loaded by the compiler)")
endif()
string(REGEX MATCH "^[0-9]+" varnel_clang_major "${CMAKE_CXX_COMPILER_VERSION}")
find_program(VARNEL_LLVM_CONFIG NAMES llvm-config-${varnel_clang_major} llvm-config REQUIRED)
execute_process(COMMAND ${VARNEL_LLVM_CONFIG} --includedir OUTPUT_VARIABLE varnel_llvm_include
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT EXISTS "${varnel_llvm_include}/clang/AST/RecursiveASTVisitor.h")
  message(FATAL_ERROR "VARNEL_MOVE_ORDER_CHECK needs the clang headers in ${varnel_llvm_include} "
                      "(libclang-${varnel_clang_major}-dev; scripts/setup installs them)")
endif()
set(varnel_move_order_source ${PROJECT_SOURCE_DIR}/Tools/move-order-check/MoveOrderCheck.cpp)
set(VARNEL_MOVE_ORDER_PLUGIN ${PROJECT_BINARY_DIR}/varnel-move-order-check.so)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${varnel_move_order_source})
execute_process(
  COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 -O1 -shared -fPIC -fno-rtti -fno-exceptions -isystem ${varnel_llvm_include}
          -D__STDC_CONSTANT_MACROS -D__STDC_FORMAT_MACROS -D__STDC_LIMIT_MACROS ${varnel_move_order_source}
          -o ${VARNEL_MOVE_ORDER_PLUGIN}
  RESULT_VARIABLE varnel_move_order_result ERROR_VARIABLE varnel_move_order_errors)
if(NOT varnel_move_order_result EQUAL 0)
  message(FATAL_ERROR "the move order check could not be built:\n${varnel_move_order_errors}")
endif()
add_compile_options(-fplugin=${VARNEL_MOVE_ORDER_PLUGIN})
if(VARNEL_TESTS)
  # The check refuses what it must and lets the rest through.
  add_test(NAME MoveOrderCheck.RefusesOperandsThatMoveAndUseOneValue
           COMMAND ${PROJECT_SOURCE_DIR}/Tools/move-order-check/Tests/check-refusals ${CMAKE_CXX_COMPILER}
                   ${VARNEL_MOVE_ORDER_PLUGIN} ${PROJECT_SOURCE_DIR}/Tools/move-order-check/Tests/Operands.cpp)
endif()
