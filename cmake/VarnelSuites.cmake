# varnel_discover_suites(<program> [TIMEOUT <seconds>])
#
# Registers each GoogleTest test suite of <program> as one CTest test named "<Suite>.*" that runs
# the suite's tests in one process (--gtest_filter=<Suite>.*). Found after each link, as
# gtest_discover_tests finds single tests.
#
# For the programs of quick tests: a test process of a sanitizer build takes about 0.2 s of processor
# time to start and to check for leaks at its end, more than most of these tests take to run, and a
# few thousand of them made up most of a two-processor machine's test time. The tests that wait on
# real clocks keep a process each (gtest_discover_tests), so that they run beside one another.
#
# A suite whose every test skipped itself (GTEST_SKIP) is reported as skipped; one where some ran
# passes or fails on those.
#
# A suite that takes minutes (as the real city table's checks do) is named in the program's
# VARNEL_SLOW_SUITES property, set after the program is made: CTest starts it among the first, as it
# does the end-to-end scenarios, rather than wherever its number falls, which on a fresh clone (no
# timings of an earlier run) could leave it running alone at the end.
set(_varnel_suites_script ${CMAKE_CURRENT_LIST_FILE})

if(CMAKE_SCRIPT_MODE_FILE)
  # Script mode, after a link: PROGRAM, WORKING_DIRECTORY, TIMEOUT, SLOW (a list) and OUTPUT are
  # defined.
  execute_process(COMMAND ${PROGRAM} --gtest_list_tests WORKING_DIRECTORY ${WORKING_DIRECTORY}
                  TIMEOUT 60 OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE ${OUTPUT})
    message(FATAL_ERROR "${PROGRAM} --gtest_list_tests ended with ${status}:\n${listing}")
  endif()
  # "Suite." (or "Prefix/Suite/0.  # TypeParam = int") then its tests, each indented by two spaces.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites)
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite ${CMAKE_MATCH_1})
    elseif(line MATCHES "^  ([^ ]+)" AND NOT suite STREQUAL "")
      # Disabled suites and tests run only when asked for by name, as GoogleTest has it.
      if(NOT suite MATCHES "(^|/)DISABLED_" AND NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
        list(APPEND suites ${suite})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  # gtest's summary when nothing failed and nothing ran: "[  PASSED  ] 0 tests." then the skipped
  # tests, and nothing after them.
  set(all_skipped "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]+\n)+$")
  set(text "")
  string(REPLACE "," ";" SLOW "${SLOW}")
  foreach(suite IN LISTS suites)
    set(cost "")
    list(FIND SLOW "${suite}" slow)
    if(slow GREATER -1)
      set(cost " COST 30")
    endif()
    string(APPEND text
           "add_test([==[${suite}.*]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
           "set_tests_properties([==[${suite}.*]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
           " TIMEOUT ${TIMEOUT}${cost} SKIP_REGULAR_EXPRESSION [==[${all_skipped}]==])\n")
  endforeach()
  file(WRITE ${OUTPUT} "${text}")
  return()
endif()

function(varnel_discover_suites target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 900)
  endif()
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  add_custom_command(
    TARGET ${target} POST_BUILD
    BYPRODUCTS ${ctest_file}
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${target}> -D WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}
            -D TIMEOUT=${ARG_TIMEOUT} "-D SLOW=$<JOIN:$<TARGET_PROPERTY:${target},VARNEL_SLOW_SUITES>,$<COMMA>>"
            -D OUTPUT=${ctest_file} -P ${_varnel_suites_script}
    VERBATIM)
  # Until the program is built, CTest finds a test that says so.
  file(WRITE ${include_file}
       "if(EXISTS [==[${ctest_file}]==])\n  include([==[${ctest_file}]==])\n"
       "else()\n  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
