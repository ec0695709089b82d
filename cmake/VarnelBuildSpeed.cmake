# What keeps a clean build of the libraries, tests and benchmarks short (scripts/test prints how long
# its build and its tests took). Included before any target exists; varnel_precompile_headers() is
# called once every target does.
#
# - lld links the sanitizer builds' large test programs several times faster than GNU ld.
# - Sanitizer builds link their programs at a fixed address (-no-pie). The undefined-behaviour checks'
#   data is mostly pointers, which a position-independent program carries as millions of relocations
#   that every start applies; at a fixed address it carries none. A test program is then a third
#   smaller, links twice as fast and starts in two thirds of the time, and the suite starts one for
#   each test. Other builds stay position-independent (the thread sanitizer needs it).
# - Sanitizer builds keep line tables only (-g1): enough for the sanitizers' reports and stack traces,
#   and much less to compile and link. VARNEL_FULL_DEBUG_INFO=ON brings back full information for a
#   debugger.
# - Precompiled headers (VARNEL_PCH, on by default with clang only): every target of the project gets
#   one of a few shared precompiled headers of the third-party headers it can see (the standard
#   library and nlohmann-json always; Qt where it links Qt; GoogleTest and GoogleMock where it links
#   them). Clang reads only what a batch uses of its header: the sanitizer build of scripts/test took
#   a quarter less compiler time with them (2,500 job-seconds instead of 3,260; GCC without them,
#   4,700). GCC loads a header whole, and a sanitizer build's header (150-230 MB) made a batch compile
#   1.5 to 2 times slower. The project's own headers are never precompiled, so the order of their
#   includes keeps its meaning.
# - Unity builds for the test programs (varnel_unity_tests()): a test program compiles its test
#   files a few at a time in one translation unit, so the project headers, GoogleTest's templates and
#   the instantiations they share are compiled once per batch instead of once per file. Each test
#   file keeps its helpers in a namespace named after the file, so neighbours in a batch never clash.
# - Unity builds for the libraries (varnel_unity_libraries()), the same way: a library's sources share
#   the project headers they include, so a batch parses them once.

include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld VARNEL_HAS_LLD)
if(VARNEL_HAS_LLD)
  add_link_options(-fuse-ld=lld)
endif()
if(VARNEL_SANITIZE)
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>")
endif()

option(VARNEL_FULL_DEBUG_INFO "Full debug information in sanitizer builds (line tables only otherwise)" OFF)
if(VARNEL_SANITIZE AND NOT VARNEL_FULL_DEBUG_INFO)
  string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_CXX_FLAGS_DEBUG "${CMAKE_CXX_FLAGS_DEBUG}")
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(varnel_pch_default ON)
else()
  set(varnel_pch_default OFF)
endif()
option(VARNEL_PCH "Precompiled headers of the standard library, nlohmann-json, Qt and GoogleTest" ${varnel_pch_default})

# ccache caches compilations that use a precompiled header only when told that it cannot see the
# macros and the time macros a precompiled header holds, and not to mind that header's fresh times.
if(VARNEL_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
                                  ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

set(VARNEL_PCH_STANDARD
    <algorithm> <array> <atomic> <charconv> <chrono> <cmath> <cstddef> <cstdint> <cstring> <expected>
    <filesystem> <fstream> <functional> <limits> <map> <memory> <mutex> <optional> <set> <span>
    <sstream> <string> <string_view> <thread> <unordered_map> <utility> <variant> <vector>
    <nlohmann/json.hpp>)
set(VARNEL_PCH_QT
    <QApplication> <QEvent> <QGuiApplication> <QImage> <QMouseEvent> <QObject> <QPainter> <QScreen>
    <QString> <QTimer> <QVBoxLayout> <QWidget>)
set(VARNEL_PCH_TESTS <gtest/gtest.h> <gmock/gmock.h>)

# varnel_precompile_headers()
#
# Gives every C++ target under this directory the shared precompiled header that fits it. A header
# is only shared between targets compiled the same way, so there is one per kind: plain, with Qt
# (position-independent code, Qt's definitions), and each of those with the test frameworks. A
# source with options of its own is compiled without one.
function(varnel_precompile_headers)
  if(NOT VARNEL_PCH)
    return()
  endif()
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  set(empty ${CMAKE_BINARY_DIR}/varnel_pch.cpp)
  file(WRITE ${empty} "")
  set(kinds plain qt)
  if(TARGET GTest::gmock)
    list(APPEND kinds tests qt_tests)
  endif()
  foreach(kind ${kinds})
    add_library(varnel_pch_${kind} OBJECT ${empty})
    target_link_libraries(varnel_pch_${kind} PRIVATE nlohmann_json::nlohmann_json Threads::Threads)
    set(headers ${VARNEL_PCH_STANDARD})
    if(kind MATCHES "qt")
      target_link_libraries(varnel_pch_${kind} PRIVATE Qt6::Widgets)
      target_compile_definitions(varnel_pch_${kind} PRIVATE QT_NO_KEYWORDS)
      list(APPEND headers ${VARNEL_PCH_QT})
    endif()
    if(kind MATCHES "tests")
      target_link_libraries(varnel_pch_${kind} PRIVATE GTest::gmock)
      list(APPEND headers ${VARNEL_PCH_TESTS})
    endif()
    target_precompile_headers(varnel_pch_${kind} PRIVATE ${headers})
    # Without the time stamps of its headers in it, a header taken from the compiler cache is valid
    # for a fresh clone's headers of the same contents at the same path (clang checks stamps, ccache
    # the contents; the header holds the absolute paths of its build folder).
    target_compile_options(varnel_pch_${kind} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endforeach()

  # A target whose options replace this directory's (a tool compiled optimised and without the
  # sanitizers) is compiled differently from the shared headers and gets none.
  get_directory_property(directory_options COMPILE_OPTIONS)
  set(sanitized OFF)
  if("${directory_options}" MATCHES "-fsanitize=")
    set(sanitized ON)
  endif()
  _varnel_targets_in(${CMAKE_CURRENT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(imported OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$" OR target MATCHES "^varnel_pch_"
       OR "${options}" MATCHES "-fno-sanitize=" OR (sanitized AND NOT "${options}" MATCHES "-fsanitize="))
      continue()
    endif()
    # A program of C sources only (a reference tool built from another project's code) has no C++
    # to share a header with.
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    if(NOT sources)
      continue()
    endif()
    _varnel_link_closure(${target} linked)
    set(kind plain)
    if(linked MATCHES "(^|;)Qt6::Widgets(;|$)")
      set(kind qt)
    elseif(linked MATCHES "(^|;)Qt6::")
      # Qt without its widgets (a D-Bus layer): the shared Qt header includes the widgets, which
      # such a target cannot see, and the plain one is compiled without Qt's flags.
      continue()
    endif()
    if(linked MATCHES "(^|;)GTest::")
      if(kind STREQUAL "qt")
        set(kind qt_tests)
      else()
        set(kind tests)
      endif()
    endif()
    target_precompile_headers(${target} REUSE_FROM varnel_pch_${kind})
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
      get_source_file_property(own ${source} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
      if(own)
        set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endforeach()
endfunction()

option(VARNEL_UNITY_TESTS "Compile the test programs' sources in batches (unity builds)" ON)
# A batch of a whole program (up to 32 files) compiles in about two thirds of the time its files take
# in batches of 8: the templates they instantiate alike are compiled once.
set(VARNEL_UNITY_BATCH_SIZE 32 CACHE STRING "Test files compiled together in one unity batch")

# varnel_unity_tests()
#
# Turns on unity builds for every test program under this directory (an executable linking
# GoogleTest). A definition given to a few of a program's sources only (the fixture folder, a helper
# program's path) moves to the whole program, as a batch is compiled with one set of definitions;
# those definitions are named by the sources that use them only, so the others are unaffected. The
# shared test helpers (Tests/Support) are compiled on their own: they are linked into more than one
# program and keep their internal names to themselves.
function(varnel_unity_tests)
  if(NOT VARNEL_UNITY_TESTS)
    return()
  endif()
  _varnel_targets_in(${CMAKE_CURRENT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT links MATCHES "(^|;)GTest::")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
      if(source MATCHES "/Support/")
        set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
    _varnel_unity_build(${target} ${VARNEL_UNITY_BATCH_SIZE})
  endforeach()
endfunction()

option(VARNEL_UNITY_LIBRARIES "Compile the libraries' sources in batches (unity builds)" ON)
# Batches of 20 compile all the libraries in 14 % less compiler time than batches of 8 (the Qt
# interface library in a third less), as more sources share each batch's headers; larger batches only
# lengthen the last ones to finish.
set(VARNEL_UNITY_LIBRARY_BATCH_SIZE 20 CACHE STRING "Library sources compiled together in one unity batch")

# varnel_unity_libraries()
#
# Turns on unity builds for every static and object library under this directory, the test helpers'
# libraries too. Definitions move to the whole library as in the test programs. A library of C
# sources only (another project's code) is left as it is. The files of one library share their
# batches, so each keeps its internal helpers under names of its own.
function(varnel_unity_libraries)
  if(NOT VARNEL_UNITY_LIBRARIES)
    return()
  endif()
  _varnel_targets_in(${CMAKE_CURRENT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    if(imported OR NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY)$" OR target MATCHES "^varnel_pch_")
      continue()
    endif()
    # A library that groups its batches itself (the benchmarks' checks) keeps them.
    get_target_property(mode ${target} UNITY_BUILD_MODE)
    if(mode STREQUAL "GROUP")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    if(NOT sources)
      continue()
    endif()
    _varnel_unity_build(${target} ${VARNEL_UNITY_LIBRARY_BATCH_SIZE})
  endforeach()
endfunction()

# Compiles `target`'s sources in batches of `batch_size`. A definition given to a few sources only
# moves to the whole target, as a batch is compiled with one set of definitions; a macro the target
# already has with another value keeps its source out of the batches. Sources with compile options of
# their own stay out of the batches too (CMake leaves out every source with such a property).
function(_varnel_unity_build target batch_size)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch_size})
  set(moved)
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    get_source_file_property(skipped ${source} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    if(skipped)
      continue()
    endif()
    get_source_file_property(definitions ${source} TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
    if(NOT definitions)
      continue()
    endif()
    _varnel_definitions_clash("${definitions}" "${moved}" clash)
    if(clash)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      # The target's definitions come first on the command line, and its compile options after them:
      # as options, each of the source's own macros is undefined and given its value, never defined
      # twice.
      set(options)
      foreach(definition ${definitions})
        string(REGEX REPLACE "=.*" "" macro "${definition}")
        list(APPEND options "-U${macro}" "-D${definition}")
      endforeach()
      set_property(SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY COMPILE_DEFINITIONS)
      set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${options})
      continue()
    endif()
    foreach(definition ${definitions})
      if(NOT definition IN_LIST moved)
        list(APPEND moved "${definition}")
      endif()
    endforeach()
    # Unset, not emptied: a source with the property at all stays out of the batches.
    set_property(SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY COMPILE_DEFINITIONS)
  endforeach()
  if(moved)
    target_compile_definitions(${target} PRIVATE ${moved})
  endif()
endfunction()

# Whether one of `definitions` gives a macro of `known` another value (true in `result`).
function(_varnel_definitions_clash definitions known result)
  set(clash FALSE)
  foreach(definition ${definitions})
    string(REGEX REPLACE "=.*" "" macro "${definition}")
    foreach(other ${known})
      string(REGEX REPLACE "=.*" "" other_macro "${other}")
      if(other_macro STREQUAL macro AND NOT other STREQUAL definition)
        set(clash TRUE)
      endif()
    endforeach()
  endforeach()
  set(${result} ${clash} PARENT_SCOPE)
endfunction()

# Every build-system target defined in `dir` and the directories below it.
function(_varnel_targets_in dir result)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    _varnel_targets_in(${subdirectory} below)
    list(APPEND found ${below})
  endforeach()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

# The names of every library `target` links, directly or through the libraries it links.
function(_varnel_link_closure target result)
  set(closure)
  set(names)
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    if(NOT TARGET ${current} OR current IN_LIST closure)
      continue()
    endif()
    list(APPEND closure ${current})
    get_target_property(imported ${current} IMPORTED)
    get_target_property(type ${current} TYPE)
    set(links)
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${current} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    foreach(item ${links} ${interface})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      list(APPEND names "${item}")
      if(item AND NOT item MATCHES "-NOTFOUND$" AND TARGET ${item})
        list(APPEND pending ${item})
      endif()
    endforeach()
  endwhile()
  set(${result} ${closure} ${names} PARENT_SCOPE)
endfunction()

# A build that only checks the benchmarks (VARNEL_BENCHMARKS_CHECK_ONLY) compiles them in batches of
# this many benchmark files. Batches of 16 and of 64 cost about the same compiler time (a batch of a
# dozen files already parses the shared headers once); 16 leaves more batches to compile side by side.
set(VARNEL_BENCHMARK_CHECK_BATCH_SIZE 16 CACHE STRING "Benchmark files checked together in one unity batch")

# varnel_check_benchmarks_in_batches()
#
# For a build that only checks the benchmark programs of this directory: their sources go through
# the front end in unity batches, so the project headers they share are parsed once per batch rather
# than once per program. The programs stay defined as they are, out of `all`. The benchmark files of
# programs compiled alike (the same libraries, include folders and options) share an object library
# of batches; a program's definitions move to that library, and a file whose macro another file
# there defines otherwise goes to a library of its own. BENCHMARK_MAIN() and
# VARNEL_OFFSCREEN_BENCHMARK_MAIN() are checked as declarations, so that a batch holds many; a file
# with a main() of its own shares its batch with no other such file. The programs' other sources
# (shared helpers, drivers) are compiled on their own, once each. Each benchmark file keeps its
# helpers in a namespace named after the file, so neighbours in a batch never clash.
function(varnel_check_benchmarks_in_batches)
  get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  set(kinds)
  set(libraries)
  # The shared helpers' library checks them already.
  get_target_property(checked varnel_benchmark_support SOURCES)
  list(TRANSFORM checked PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(includes ${target} INCLUDE_DIRECTORIES)
    get_target_property(options ${target} COMPILE_OPTIONS)
    get_target_property(definitions ${target} COMPILE_DEFINITIONS)
    foreach(variable links includes options definitions)
      if(NOT ${variable})
        set(${variable} "")
      endif()
    endforeach()
    string(REPLACE ";" "," key "${links}|${includes}|${options}")
    list(FIND kinds "${key}" kind)
    if(kind EQUAL -1)
      list(LENGTH kinds kind)
      list(APPEND kinds "${key}")
    endif()

    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
      if(source MATCHES "^\\$<")
        continue()  # another target's objects, checked there
      endif()
      if(NOT IS_ABSOLUTE ${source})
        set(source ${CMAKE_CURRENT_SOURCE_DIR}/${source})
      endif()
      if(NOT source MATCHES "Benchmarks\\.cpp$")
        # A shared helper or a driver: on its own, once, in the first program's library.
        if(NOT source IN_LIST checked)
          list(APPEND checked ${source})
          set(library varnel_benchmark_checks_${kind}_1)
          _varnel_benchmark_check_library(${library} "${links}" "${includes}" "${options}")
          target_sources(${library} PRIVATE ${source})
          set_property(SOURCE ${source} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
        continue()
      endif()
      # The program's definitions, and the file's own (moved to the program, which stays buildable).
      get_source_file_property(own ${source} COMPILE_DEFINITIONS)
      if(own)
        set_property(SOURCE ${source} PROPERTY COMPILE_DEFINITIONS)
        target_compile_definitions(${target} PRIVATE ${own})
        list(APPEND definitions ${own})
      endif()
      # The first library of the kind whose definitions agree with this file's.
      set(number 1)
      while(TRUE)
        set(library varnel_benchmark_checks_${kind}_${number})
        _varnel_benchmark_check_library(${library} "${links}" "${includes}" "${options}")
        get_target_property(defined ${library} COMPILE_DEFINITIONS)
        _varnel_definitions_clash("${definitions}" "${defined}" clash)
        if(NOT clash)
          break()
        endif()
        math(EXPR number "${number} + 1")
      endwhile()
      foreach(definition ${definitions})
        if(NOT definition IN_LIST defined)
          target_compile_definitions(${library} PRIVATE "${definition}")
        endif()
      endforeach()
      # What the program waits for before it compiles (a generated table), not the programs it runs.
      get_target_property(depends ${target} MANUALLY_ADDED_DEPENDENCIES)
      if(NOT depends)
        set(depends "")
      endif()
      foreach(depend ${depends})
        get_target_property(depend_type ${depend} TYPE)
        if(NOT depend_type STREQUAL "EXECUTABLE")
          add_dependencies(${library} ${depend})
        endif()
      endforeach()
      target_sources(${library} PRIVATE ${source})
      set_property(TARGET ${library} APPEND PROPERTY VARNEL_CHECKED_FILES ${source})
      if(NOT library IN_LIST libraries)
        list(APPEND libraries ${library})
      endif()
    endforeach()
  endforeach()

  # Each library's files in the fewest batches of at most the batch size, as even as can be, one
  # main() at most in each.
  foreach(library ${libraries})
    get_target_property(files ${library} VARNEL_CHECKED_FILES)
    set(mains)
    set(others)
    foreach(file ${files})
      file(STRINGS ${file} main REGEX "^int main\\(")
      if(main)
        list(APPEND mains ${file})
      else()
        list(APPEND others ${file})
      endif()
    endforeach()
    list(LENGTH files count)
    list(LENGTH mains main_count)
    math(EXPR batches "(${count} + ${VARNEL_BENCHMARK_CHECK_BATCH_SIZE} - 1) / ${VARNEL_BENCHMARK_CHECK_BATCH_SIZE}")
    if(main_count GREATER batches)
      set(batches ${main_count})
    endif()
    math(EXPR last "${batches} - 1")
    foreach(batch RANGE ${last})
      math(EXPR size "(${batch} + 1) * ${count} / ${batches} - ${batch} * ${count} / ${batches}")
      if(mains)
        list(POP_FRONT mains file)
        set_property(SOURCE ${file} PROPERTY UNITY_GROUP ${library}_${batch})
        math(EXPR size "${size} - 1")
      endif()
      while(size GREATER 0)
        list(POP_FRONT others file)
        set_property(SOURCE ${file} PROPERTY UNITY_GROUP ${library}_${batch})
        math(EXPR size "${size} - 1")
      endwhile()
    endforeach()
  endforeach()
endfunction()

# The object library `library` of benchmark checks, with the given libraries, include folders and
# options, made when it does not exist yet.
function(_varnel_benchmark_check_library library links includes options)
  if(TARGET ${library})
    return()
  endif()
  # BENCHMARK_MAIN() defines main(); in a batch it declares nothing (Google Benchmark's header first,
  # so that its own definition is the one replaced). The widget benchmarks' main() is checked as the
  # call it makes.
  set(before [[
#include <benchmark/benchmark.h>
#undef BENCHMARK_MAIN
#define BENCHMARK_MAIN() static_assert(true)
#define VARNEL_OFFSCREEN_BENCHMARK_MAIN(...) \
    static_assert(sizeof(::varnel::bench::runOffscreen(0, nullptr __VA_OPT__(, ) __VA_ARGS__)) > 0)
]])
  add_library(${library} OBJECT)
  set_target_properties(${library} PROPERTIES INCLUDE_DIRECTORIES "${includes}" COMPILE_OPTIONS "${options}"
                        UNITY_BUILD ON UNITY_BUILD_MODE GROUP UNITY_BUILD_CODE_BEFORE_INCLUDE "${before}")
  target_link_libraries(${library} PRIVATE ${links})
endfunction()
