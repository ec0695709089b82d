# varnel_area(<target> [FOLDERS <folders...>] DEPENDS <targets...> [TEST_DEPENDS <targets...>]
#             [ONE_TEST_PROGRAM])
#
# Builds the library <target> from every .cpp in the given folders (relative to this CMakeLists.txt;
# without FOLDERS, the folder of this CMakeLists.txt itself). Sources are globbed, so adding a file
# needs no edit here. When tests are on, each folder gets two test programs from its Tests/:
#   <target>[_<folder>]_tests           every *Tests.cpp but the real-time ones, run in parallel,
#                                       a process per test suite (cmake/VarnelSuites.cmake);
#   <target>[_<folder>]_realtime_tests  every *RealTimeTests.cpp: tests that wait on real clocks,
#                                       a process per test, labelled "realtime" (scripts/stress-realtime) and started
#                                       before the others, as they mostly wait.
# With ONE_TEST_PROGRAM the folders share the two programs, <target>_tests and
# <target>_realtime_tests: for an area whose every test program links nearly all of a large library
# (the application's, the interface models'), one link of each kind instead of one per folder.
# Each folder's tests see their own Tests/Fixtures as VARNEL_FIXTURES and may share helpers in
# Tests/Support/*.cpp.
function(varnel_area target)
  cmake_parse_arguments(ARG "ONE_TEST_PROGRAM" "" "DEPENDS;TEST_DEPENDS;FOLDERS" ${ARGN})
  set(folders ${ARG_FOLDERS})
  if(NOT folders)
    set(folders .)
  endif()

  set(sources)
  foreach(folder ${folders})
    file(GLOB folder_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND sources ${folder_sources})
  endforeach()
  if(NOT sources)
    # A header-only area still builds as a library, so every area links the same way.
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${sources} "")
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS} Threads::Threads)

  if(NOT VARNEL_TESTS)
    return()
  endif()
  if(ARG_ONE_TEST_PROGRAM)
    set(dirs)
    foreach(folder ${folders})
      list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
    endforeach()
    _varnel_folder_tests(${target} ${target} "${dirs}" "${ARG_TEST_DEPENDS}")
    return()
  endif()
  foreach(folder ${folders})
    if(folder STREQUAL ".")
      set(prefix ${target})
      set(dir ${CMAKE_CURRENT_SOURCE_DIR})
    else()
      string(TOLOWER ${folder} suffix)
      string(REPLACE "/" "_" suffix ${suffix})
      set(prefix ${target}_${suffix})
      set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
    endif()
    _varnel_folder_tests(${target} ${prefix} ${dir} "${ARG_TEST_DEPENDS}")
  endforeach()
endfunction()

# The test programs of the folders `dirs` (one or more), named after `prefix`.
function(_varnel_folder_tests target prefix dirs test_depends)
  set(all_tests)
  set(realtime_tests)
  set(test_support)
  # Only the sources that name the fixture folder, or include a test helper that does, get its
  # path: the folders of one program keep their other sources in shared batches.
  _varnel_fixture_helpers(helpers)
  foreach(dir ${dirs})
    file(GLOB dir_tests CONFIGURE_DEPENDS ${dir}/Tests/*Tests.cpp)
    file(GLOB dir_realtime_tests CONFIGURE_DEPENDS ${dir}/Tests/*RealTimeTests.cpp)
    file(GLOB dir_support CONFIGURE_DEPENDS ${dir}/Tests/Support/*.cpp)
    _varnel_define_where_named(VARNEL_FIXTURES "${dir}/Tests/Fixtures" "${helpers}"
                               DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} ${dir_tests} ${dir_support})
    list(APPEND all_tests ${dir_tests})
    list(APPEND realtime_tests ${dir_realtime_tests})
    list(APPEND test_support ${dir_support})
  endforeach()
  set(parallel_tests ${all_tests})
  if(realtime_tests)
    list(REMOVE_ITEM parallel_tests ${realtime_tests})
  endif()
  # GCC 12's optimiser warns about std::string and std::function internals in the tests' tables of
  # cases (GCC bugs 105329, 105651, 107852); our own code keeps these warnings on.
  set(gcc12_test_options
      $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict;-Wno-maybe-uninitialized;-Wno-array-bounds>)
  set(support ${test_support})
  if(test_support AND parallel_tests AND realtime_tests)
    # Compiled once for both programs.
    add_library(${prefix}_test_helpers OBJECT ${test_support})
    target_link_libraries(${prefix}_test_helpers PRIVATE ${target} ${test_depends} GTest::gmock)
    target_compile_options(${prefix}_test_helpers PRIVATE ${gcc12_test_options})
    set(support $<TARGET_OBJECTS:${prefix}_test_helpers>)
  endif()
  if(parallel_tests)
    add_executable(${prefix}_tests ${parallel_tests} ${support})
    target_link_libraries(${prefix}_tests PRIVATE ${target} ${test_depends} GTest::gmock GTest::gtest_main)
    target_compile_options(${prefix}_tests PRIVATE ${gcc12_test_options})
    varnel_discover_suites(${prefix}_tests)
  endif()
  if(realtime_tests)
    add_executable(${prefix}_realtime_tests ${realtime_tests} ${support})
    target_link_libraries(${prefix}_realtime_tests PRIVATE ${target} ${test_depends} GTest::gmock GTest::gtest_main)
    target_compile_options(${prefix}_realtime_tests PRIVATE ${gcc12_test_options})
    gtest_discover_tests(${prefix}_realtime_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS realtime COST 20)
  endif()
endfunction()

# A pattern of the include lines of the test helpers' headers (Tests/Support/*.h) that name
# VARNEL_FIXTURES themselves or through a helper they include (in `result`; found once per configure).
function(_varnel_fixture_helpers result)
  get_property(pattern GLOBAL PROPERTY VARNEL_FIXTURE_HELPERS)
  if(NOT pattern)
    file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/*/Tests/Support/*.h
         ${PROJECT_SOURCE_DIR}/*/*/Tests/Support/*.h ${PROJECT_SOURCE_DIR}/*/*/*/Tests/Support/*.h)
    # A helper that starts naming the macro configures again.
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${headers})
    set(users)
    set(pattern "VARNEL_FIXTURES")
    set(changed TRUE)
    while(changed)
      set(changed FALSE)
      foreach(header ${headers})
        if(header IN_LIST users)
          continue()
        endif()
        file(STRINGS ${header} uses REGEX "${pattern}")
        if(uses)
          list(APPEND users ${header})
          file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${header})
          string(REPLACE "." "\\." name "${name}")
          string(APPEND pattern "|\"${name}\"")
          set(changed TRUE)
        endif()
      endforeach()
    endwhile()
    set_property(GLOBAL PROPERTY VARNEL_FIXTURE_HELPERS "${pattern}")
  endif()
  set(${result} "${pattern}" PARENT_SCOPE)
endfunction()

# varnel_test_objects(<name> <source> LINKS <libraries...>)
#
# Compiles <source>, a test helper that several test programs share, once, into the object library
# <name>; a program takes its objects with target_link_libraries(<program> PRIVATE <name>). Listed
# among each program's own sources, it would be compiled once per program, and differently wherever
# a program has definitions of its own, so that no compiler cache could share it either.
function(varnel_test_objects name source)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  add_library(${name} OBJECT ${source})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# varnel_source_definition(<target> <macro> <value>)
#
# Defines <macro> as the text <value> only for the sources of <target> that name it. May be called
# from another folder than the target's.
function(varnel_source_definition target macro value)
  get_target_property(sources ${target} SOURCES)
  get_target_property(target_dir ${target} SOURCE_DIR)
  set(files)
  foreach(source ${sources})
    if(NOT IS_ABSOLUTE ${source})
      set(source ${target_dir}/${source})
    endif()
    if(EXISTS ${source})
      list(APPEND files ${source})
    endif()
  endforeach()
  _varnel_define_where_named(${macro} "${value}" ${macro} TARGET_DIRECTORY ${target} ${files})
endfunction()

# _varnel_define_where_named(<macro> <value> <pattern> DIRECTORY <dir> | TARGET_DIRECTORY <target>
#                            <sources...>)
#
# Defines <macro> as the text <value> for those <sources> with a line matching <pattern>, so that a
# value that depends on where the checkout lies leaves the other sources' compilation unchanged and
# a compiler cache can share them between clones. A source that starts matching later re-runs CMake.
# Source properties belong to a folder: the second pair names the folder of the target compiling them.
function(_varnel_define_where_named macro value pattern scope_kind scope)
  foreach(source ${ARGN})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(STRINGS ${source} uses REGEX "${pattern}")
    if(uses)
      set_property(SOURCE ${source} ${scope_kind} ${scope} APPEND PROPERTY COMPILE_DEFINITIONS "${macro}=\"${value}\"")
    endif()
  endforeach()
endfunction()
