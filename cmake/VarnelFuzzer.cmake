# varnel_fuzzer(<target> <sources...>)
#
# A libFuzzer program built from <sources> (the entry and the project sources it tests, compiled
# here with the fuzzer's coverage and the sanitizers), run by hand (see CONTRIBUTING.md).
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  message(FATAL_ERROR "VARNEL_FUZZ needs clang 16 or later: configure with CXX=clang++-16")
endif()

function(varnel_fuzzer target)
  add_executable(${target} ${ARGN})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
endfunction()
