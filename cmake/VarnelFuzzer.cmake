# varnel_fuzzer(<target> <entry> LIBRARIES <libraries...>)
#
# A libFuzzer program: the entry file, linked with the project's libraries as the application links
# them (never a second copy of their sources). The fuzz build compiles every target with the
# fuzzer's coverage and the sanitizers (see the top CMakeLists.txt), so the libraries' code is
# instrumented where the entry calls it. `varnel_fuzzers` builds them all; `scripts/fuzz` runs them.
# In a sanitizer build (VARNEL_FUZZ_CHECK) the libraries carry no coverage, so only the entry file is
# compiled with it: enough to replay the seeds and try mutations of them.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  message(FATAL_ERROR "VARNEL_FUZZ needs clang 16 or later: configure with CXX=clang++-16")
endif()

if(NOT TARGET varnel_fuzzers)
  add_custom_target(varnel_fuzzers)
endif()

function(varnel_fuzzer target entry)
  cmake_parse_arguments(ARG "" "" "LIBRARIES" ${ARGN})
  add_executable(${target} ${entry})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  if(VARNEL_FUZZ_CHECK)
    # libFuzzer's library brings the C++ runtime in ahead of a shared sanitizer runtime, which must
    # come first: these programs carry theirs.
    target_link_options(${target} PRIVATE -static-libsan)
    # Without the shared precompiled header, which was compiled without coverage.
    set_source_files_properties(${entry} PROPERTIES COMPILE_OPTIONS -fsanitize=fuzzer-no-link
                                                    SKIP_PRECOMPILE_HEADERS ON)
  endif()
  add_dependencies(varnel_fuzzers ${target})
endfunction()
