# VARNEL_MOVE_ORDER_CHECK: every source of a clang build is compiled with the project's compiler
# plugin that refuses operands which both move a value and use it (Tools/move-order-check). The order
# in which a call's arguments are evaluated is unspecified, and clang and GCC differ, so such a line
# passes the tests of a clang build and breaks the program a GCC build makes: scripts/test's
# sanitizer build (clang) turns this on so that a fault of that kind fails it. The plugin is built
# when the build is configured, with the compiler itself and the clang development headers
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
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${varnel_move_order_source})
# The plugin is kept outside the build folder, under a name made of its source's and the compiler's
# digest, and built only when no plugin of that name exists: ccache tells a -fplugin file by its size
# and time, so a plugin built anew at every configure (or in every clone) would make every compile
# miss the cache. A configure of another clone with the same source finds the same file.
if(DEFINED ENV{XDG_CACHE_HOME} AND IS_ABSOLUTE "$ENV{XDG_CACHE_HOME}")
  set(varnel_move_order_cache_default "$ENV{XDG_CACHE_HOME}/varnel/move-order-check")
elseif(DEFINED ENV{HOME} AND IS_ABSOLUTE "$ENV{HOME}")
  set(varnel_move_order_cache_default "$ENV{HOME}/.cache/varnel/move-order-check")
else()
  set(varnel_move_order_cache_default "${PROJECT_BINARY_DIR}/move-order-check")
endif()
set(VARNEL_MOVE_ORDER_CHECK_CACHE "${varnel_move_order_cache_default}" CACHE PATH
    "Where built move order check plugins are kept, one per source and compiler")
file(SHA256 ${varnel_move_order_source} varnel_move_order_source_digest)
file(SHA256 ${CMAKE_CXX_COMPILER} varnel_move_order_compiler_digest)
string(SHA256 varnel_move_order_key
       "${varnel_move_order_source_digest} ${varnel_move_order_compiler_digest} ${CMAKE_CXX_COMPILER_VERSION} ${varnel_llvm_include}")
string(SUBSTRING "${varnel_move_order_key}" 0 20 varnel_move_order_key)
set(VARNEL_MOVE_ORDER_PLUGIN ${VARNEL_MOVE_ORDER_CHECK_CACHE}/varnel-move-order-check-${varnel_move_order_key}.so)
if(NOT EXISTS ${VARNEL_MOVE_ORDER_PLUGIN})
  file(MAKE_DIRECTORY ${VARNEL_MOVE_ORDER_CHECK_CACHE})
  # Built under a name of this configure's own and renamed into place, so that configures running
  # at once never load a half-written plugin.
  string(RANDOM LENGTH 12 varnel_move_order_scratch)
  set(varnel_move_order_scratch ${VARNEL_MOVE_ORDER_PLUGIN}.${varnel_move_order_scratch}.tmp)
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 -O1 -shared -fPIC -fno-rtti -fno-exceptions -isystem ${varnel_llvm_include}
            -D__STDC_CONSTANT_MACROS -D__STDC_FORMAT_MACROS -D__STDC_LIMIT_MACROS ${varnel_move_order_source}
            -o ${varnel_move_order_scratch}
    RESULT_VARIABLE varnel_move_order_result ERROR_VARIABLE varnel_move_order_errors)
  if(NOT varnel_move_order_result EQUAL 0)
    file(REMOVE ${varnel_move_order_scratch})
    message(FATAL_ERROR "the move order check could not be built:\n${varnel_move_order_errors}")
  endif()
  file(RENAME ${varnel_move_order_scratch} ${VARNEL_MOVE_ORDER_PLUGIN})
endif()
add_compile_options(-fplugin=${VARNEL_MOVE_ORDER_PLUGIN})
if(VARNEL_TESTS)
  # The check refuses what it must and lets the rest through.
  set(varnel_move_order_cases
      RefusesOperandsThatMoveAndUseOneValue Operands
      RefusesBuiltInOperatorsBetweenAMoveAndAUse BuiltInOperators
      LetsThroughMovesBoundToReferenceParameters ReferenceParameters)
  while(varnel_move_order_cases)
    list(POP_FRONT varnel_move_order_cases name cases)
    add_test(NAME MoveOrderCheck.${name}
             COMMAND ${PROJECT_SOURCE_DIR}/Tools/move-order-check/Tests/check-refusals ${CMAKE_CXX_COMPILER}
                     ${VARNEL_MOVE_ORDER_PLUGIN} ${PROJECT_SOURCE_DIR}/Tools/move-order-check/Tests/${cases}.cpp)
  endwhile()
endif()
