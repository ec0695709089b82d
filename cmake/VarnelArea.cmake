# varnel_area(<target> DEPENDS <targets...>)
#
# Builds the library <target> from every .cpp beside this CMakeLists.txt (sources are globbed so
# adding a file needs no edit here), and, when tests are on, two test programs from <Area>/Tests/:
#   <target>_tests           every *Tests.cpp but the real-time ones, run in parallel;
#   <target>_realtime_tests  every *RealTimeTests.cpp: tests that wait on real clocks, run serially.
function(varnel_area target)
  cmake_parse_arguments(ARG "" "" "DEPENDS;TEST_DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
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
  file(GLOB all_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Tests/*Tests.cpp)
  file(GLOB realtime_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Tests/*RealTimeTests.cpp)
  file(GLOB test_support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Tests/Support/*.cpp)
  set(parallel_tests ${all_tests})
  if(realtime_tests)
    list(REMOVE_ITEM parallel_tests ${realtime_tests})
  endif()
  set(fixtures ${CMAKE_CURRENT_SOURCE_DIR}/Tests/Fixtures)
  # GCC 12's optimiser warns about std::string and std::function internals in the tests' tables of
  # cases (GCC bugs 105329, 105651, 107852); our own code keeps these warnings on.
  set(gcc12_test_options
      $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict;-Wno-maybe-uninitialized;-Wno-array-bounds>)
  if(parallel_tests)
    add_executable(${target}_tests ${parallel_tests} ${test_support})
    target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_DEPENDS} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target}_tests PRIVATE VARNEL_FIXTURES="${fixtures}")
    target_compile_options(${target}_tests PRIVATE ${gcc12_test_options})
    gtest_discover_tests(${target}_tests DISCOVERY_TIMEOUT 60)
  endif()
  if(realtime_tests)
    add_executable(${target}_realtime_tests ${realtime_tests} ${test_support})
    target_link_libraries(${target}_realtime_tests PRIVATE ${target} ${ARG_TEST_DEPENDS} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target}_realtime_tests PRIVATE VARNEL_FIXTURES="${fixtures}")
    target_compile_options(${target}_realtime_tests PRIVATE ${gcc12_test_options})
    gtest_discover_tests(${target}_realtime_tests DISCOVERY_TIMEOUT 60 PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()
