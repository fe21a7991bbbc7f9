# Small helpers so that each folder only lists what it links: sources are
# picked up from the folder itself, which lets a new file join the build
# without touching any CMakeLists.

# orvo_library(<name> <dir> [STATIC|OBJECT] LINK <targets...>)
# A library from every .cpp under <dir>; an interface library while the
# folder holds none yet.
function(orvo_library name dir)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  if(srcs)
    file(GLOB_RECURSE hdrs CONFIGURE_DEPENDS ${dir}/*.h)
    add_library(${name} STATIC ${srcs} ${hdrs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
  endif()
endfunction()

# orvo_test(<name> <dir> [QT] LINK <targets...>)  QT: main() makes a QApplication
# One test program from every .cpp under <dir>; each GoogleTest case is a
# CTest test of its own. Tests never touch the user's own folders.
function(orvo_test name dir)
  cmake_parse_arguments(ARG "QT" "" "LINK" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  if(ARG_QT)
    orvo_unity(${name} ${srcs})
    set(main orvo_test_qtmain)
  else()
    set(main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LINK} orvo_test_support ${main} GTest::gtest GTest::gmock)
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    orvo_pch(${name} QT_TEST)
  else()
    orvo_pch(${name} TEST)
  endif()
  # Only the fuzz targets use libFuzzer's coverage.
  set_target_properties(${name} PROPERTIES ORVO_NO_FUZZ_COVERAGE ON)
  set(home ${CMAKE_BINARY_DIR}/test-home/${name})
  set(env
    "QT_QPA_PLATFORM=offscreen"
    "ORVO_HOME=${home}"
    "XDG_CONFIG_HOME=${home}/config"
    "XDG_DATA_HOME=${home}/data"
    "XDG_CACHE_HOME=${home}/cache"
    "ORVO_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data"
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
    # clang 16's leak check can crash scanning a thread's thread-local blocks
    # (at random, by the layout of the process); it scans without them, and
    # the system libraries' own blocks, then unrooted, are not leaks of ours.
    "LSAN_OPTIONS=use_tls=0:suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  # The sanitizers' reports name functions and lines only through a
  # symbolizer; they are pointed at one, as they do not take up the one on
  # the path by themselves here.
  find_program(ORVO_LLVM_SYMBOLIZER NAMES llvm-symbolizer-16 llvm-symbolizer)
  if(ORVO_LLVM_SYMBOLIZER)
    file(REAL_PATH "${ORVO_LLVM_SYMBOLIZER}" symbolizer)
    list(APPEND env "ASAN_SYMBOLIZER_PATH=${symbolizer}")
  endif()
  file(MAKE_DIRECTORY ${home}/config ${home}/data ${home}/cache)
  # A test's ENVIRONMENT property takes a list, which gtest_discover_tests
  # cuts at its first entry; the program is started through env instead,
  # so the listing and every test see the whole of it.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${env}")
  # One label per program (its folder), so "ctest -L app_store" runs a
  # folder's tests alone.
  string(REGEX REPLACE "^test_" "" label ${name})
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${label}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST)
endfunction()

# orvo_shared_library(<name> <impl>)
# A loadable library holding the whole of the static <impl>, so tests link
# the implementation directly and programs load the same code by name.
function(orvo_shared_library name impl)
  get_target_property(kind ${impl} TYPE)
  if(NOT kind STREQUAL "STATIC_LIBRARY")
    return()
  endif()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp "// the code comes from ${impl}\n")
  add_library(${name} SHARED ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
  target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${impl}>")
  set_target_properties(${name} PROPERTIES PREFIX "lib" BUILD_RPATH "$ORIGIN")
  orvo_never_unloaded(${name})
endfunction()

# orvo_never_unloaded(<target>)
# The engine's libraries stay loaded once loaded, whatever the compiler: gcc's
# unique symbols already keep them, and their never-destroyed statics (pools,
# closing threads) must outlive every caller's unload.
function(orvo_never_unloaded name)
  target_link_options(${name} PRIVATE -Wl,-z,nodelete)
endfunction()

# orvo_pch(<target> <LIBRARY|QT_TEST|TEST>)
# Headers are most of what a source costs to compile. With clang the Qt
# libraries share one precompiled header of Qt's headers, the Qt test
# programs another (with GoogleTest), the other test programs one of
# GoogleTest: an executable's objects are PIE, a library's PIC, and clang
# takes no header precompiled the other way.
function(orvo_pch target kind)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT ORVO_PCH)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  get_property(owner GLOBAL PROPERTY ORVO_PCH_OWNER_${kind})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
    return()
  endif()
  set(headers <algorithm> <functional> <map> <memory> <string> <vector>)
  if(NOT kind STREQUAL "TEST")
    list(APPEND headers <QtWidgets>)
  endif()
  if(NOT kind STREQUAL "LIBRARY")
    list(APPEND headers <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  # A header without a time stamp, so that ccache can take it.
  target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
  set_property(GLOBAL PROPERTY ORVO_PCH_OWNER_${kind} ${target})
endfunction()

# orvo_unity(<target> <sources...>)
# The Qt test programs compile their sources a batch at a time: each object
# otherwise makes its own code of the same GoogleTest, Qt and standard
# templates. (The libraries' sources each name their own kModule, so they
# cannot share one.) A source whose helpers share a name with a neighbour's
# says so in a line "// Compiled on its own" and keeps an object of its own.
option(ORVO_UNITY "Compile the Qt test programs in batches (unity build)" ON)
function(orvo_unity target)
  if(NOT ORVO_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  foreach(src ${ARGN})
    file(STRINGS ${src} alone REGEX "^// Compiled on its own" LIMIT_COUNT 1 LIMIT_INPUT 4096)
    if(alone)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
