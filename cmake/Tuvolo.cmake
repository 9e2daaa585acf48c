# Shared build settings: warnings, sanitizers and the one-library-per-layer rule.

# Warnings stop the build only in our own checks (scripts/test, scripts/fuzz and .ci/run turn this
# on): a player's build (scripts/run) must not stop at a warning that a newer compiler's point
# release brings.
option(TUVOLO_WERROR "Treat warnings as errors (our own checks)" OFF)
set(TUVOLO_WARNINGS -Wall -Wextra)
if(TUVOLO_WERROR)
  list(APPEND TUVOLO_WARNINGS -Werror)
endif()
set(TUVOLO_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
# Under GCC an undefined behaviour stops the program at a trap instruction rather than in a
# reporting call: the report's record of the check (its source location and types) is what costs,
# since one exists for nearly every pointer use, and each holds pointers the loader relocates when
# a library is loaded: about 75 MB of them across our libraries, touched page by page at every
# start of a test program. The trap still fails the test, and AddressSanitizer's signal handler
# prints its stack with file and line (handle_sigill, set by the test mains and scripts/test).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND TUVOLO_SANITIZE_FLAGS -fsanitize-undefined-trap-on-error)
endif()

# Source paths in __FILE__ (trace lines) start at the repository root. ccache with a
# base_dir hands the compiler the path relative to the build tree instead, so that form is
# mapped as well.
file(RELATIVE_PATH TUVOLO_SOURCE_FROM_BUILD ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
string(REGEX REPLACE "/$" "" TUVOLO_SOURCE_FROM_BUILD "${TUVOLO_SOURCE_FROM_BUILD}")

# The sanitized trees keep line tables only: sanitizer stack traces still show file and line,
# and the objects are several times smaller and quicker to build. A developer who wants to
# step through variables asks for full debug info (TUVOLO_FULL_DEBUG_INFO=ON scripts/test).
option(TUVOLO_FULL_DEBUG_INFO "Full debug info in a sanitized tree (line tables only otherwise)" OFF)

# A fuzz tree instruments every library for libFuzzer's coverage on top of the sanitizers;
# the fuzz targets themselves link libFuzzer (tests/fuzz).
if(TUVOLO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TUVOLO_FUZZ needs Clang: configure with CC=clang CXX=clang++ (scripts/fuzz does)")
  endif()
  set(TUVOLO_SANITIZE ON)
  list(APPEND TUVOLO_SANITIZE_FLAGS -fsanitize=fuzzer-no-link)
endif()

# Given after the build type's own flags, so it wins over their -g; full debug info is what
# the build type's flags give.
if(TUVOLO_FULL_DEBUG_INFO)
  set(TUVOLO_DEBUG_INFO)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(TUVOLO_DEBUG_INFO -gline-tables-only)
else()
  set(TUVOLO_DEBUG_INFO -g1)
endif()

# A sanitized program spends much of its start relocating pointers in the sanitizers' records
# (under Clang, a record per undefined-behaviour check too). Packed relative relocations (where
# the linker and C library have them) make that cheaper; ctest starts a few hundred such
# programs.
include(CheckLinkerFlag)
if(TUVOLO_SANITIZE)
  check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" TUVOLO_LINKER_PACKS_RELOCS)
endif()

# Programs link with mold where it is installed (scripts/setup installs it): a sanitized test
# program or benchmark links in a fraction of the default linker's time, and a build links
# about eighty of them. The mold Debian ships marks no packed relocations as needing the C
# library's support for them, which the loader then refuses, so where the shared libraries
# pack their relocations (the sanitized trees) they keep the default linker; the programs
# there have none to pack (the test programs link at a fixed address).
option(TUVOLO_MOLD "Link with mold where it is installed" ON)
if(TUVOLO_MOLD)
  check_linker_flag(CXX "-fuse-ld=mold" TUVOLO_LINKER_MOLD)
endif()
if(TUVOLO_LINKER_MOLD AND TUVOLO_LINKER_PACKS_RELOCS)
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-fuse-ld=mold>")
elseif(TUVOLO_LINKER_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# Applies the project's compile settings to one of our own targets.
function(tuvolo_settings target)
  set_property(GLOBAL APPEND PROPERTY TUVOLO_TARGETS ${target})
  target_compile_options(${target} PRIVATE ${TUVOLO_WARNINGS}
    -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
  if(TUVOLO_SOURCE_FROM_BUILD)
    target_compile_options(${target} PRIVATE -fmacro-prefix-map=${TUVOLO_SOURCE_FROM_BUILD}/=)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  if(TUVOLO_SANITIZE)
    target_compile_options(${target} PRIVATE ${TUVOLO_SANITIZE_FLAGS} ${TUVOLO_DEBUG_INFO})
    target_link_options(${target} PUBLIC ${TUVOLO_SANITIZE_FLAGS})
    # The shared libraries' relocations; a program's go through mold unpacked (see above).
    get_target_property(type ${target} TYPE)
    if(TUVOLO_LINKER_PACKS_RELOCS AND NOT (TUVOLO_LINKER_MOLD AND type STREQUAL "EXECUTABLE"))
      target_link_options(${target} PRIVATE "LINKER:-z,pack-relative-relocs")
    endif()
  endif()
endfunction()

# A unity build (the release tree's CMAKE_UNITY_BUILD) compiles a library's files in batches
# of sixteen, each batch as one file: a batch of sixteen takes about two thirds of the CPU time
# of two batches of eight, since the headers every file includes, and the templates they all
# instantiate, are compiled once per batch. These files keep a translation unit of their own,
# since a file-local name of theirs is also used by another file of the same library (or test
# program, in CI's test tree).
set(TUVOLO_UNITY_BATCH 16)
set(TUVOLO_UNITY_ISOLATED
  "/nexus/input/gamepad/mappings/[^/]+Mapping\\.cpp$" # each its own TABLE of rows
  "/nexus/ui/NxBar\\.cpp$" # blitPathUnreachable, as in NxCamera.cpp
  # Reads its own header without the Lua call macros: the files after it in a batch would
  # reach for LuaJIT's symbols, which the game does not link.
  "/source/LuaApi\\.cpp$"
  # Its reflection block converts fields of many game classes it only sees declared in its
  # header: alone, a header it forgets to include stops the build in every mode, instead of
  # being made up for by an earlier file of a batch.
  "/source/PlayState\\.cpp$"
  # SDL's window-system events bring Xlib's macros (Bool, None, Status), which would reach the
  # files after them.
  "/platform/app/X11HeldKeys\\.cpp$"
  "/platform/app/LostWindowWatch\\.cpp$"
)

# CI builds its test tree from nothing on a small machine, where compiling each library file
# alone costs most of the run (every file parses the same engine headers again). There the
# layers and the test programs are compiled in the release tree's unity batches (the
# file-local helpers and fixtures of a program's test files must then differ in name, or the
# file is listed above); a developer's tree keeps one translation unit per file, so an edit
# recompiles one file and a missing include shows.
option(TUVOLO_UNITY_LAYERS "Compile the layers and test programs in unity batches (CI's test tree)" OFF)

# The batches are written here rather than by CMake's own unity build, whose batch files
# include each source by its absolute path: a fresh clone's batches would then differ from a
# developer's, and the compiler cache would run the preprocessor over every batch to find it
# cached all the same (about a minute of a two-core CI run). These include each file by its
# path in the checkout, found through the checkout's include folder, so a batch reads alike
# in every clone. The batches take the files in the target's order, as CMake's did, and leave
# alone a file it would have left alone: one marked SKIP_UNITY_BUILD_INCLUSION, one with
# compile settings of its own, or one outside the checkout. A batch of one file is the file.
# Run for every target of tuvolo_settings once all are made (their sources are complete).
function(tuvolo_unity_batches)
  get_property(targets GLOBAL PROPERTY TUVOLO_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(unity ${target} UNITY_BUILD)
    if(NOT unity)
      continue()
    endif()
    get_target_property(size ${target} UNITY_BUILD_BATCH_SIZE)
    if(NOT size OR size LESS 1)
      set(size 8) # CMake's own default
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(kept) # sources compiled as they are
    set(batches) # one ";"-free entry per batch: its files joined by "|"
    set(batch)
    set(count 0)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
      set(alone FALSE)
      if(NOT path MATCHES "\\.(cpp|cc|cxx)$")
        set(alone TRUE)
      else()
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE inside)
        if(NOT inside)
          set(alone TRUE)
        endif()
        foreach(property SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS
                         COMPILE_FLAGS INCLUDE_DIRECTORIES)
          get_source_file_property(value ${source} TARGET_DIRECTORY ${target} ${property})
          if(value)
            set(alone TRUE)
          endif()
        endforeach()
      endif()
      if(alone)
        list(APPEND kept ${source})
        continue()
      endif()
      cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
      list(APPEND batch "${path}")
      math(EXPR count "${count} + 1")
      if(count EQUAL size)
        string(REPLACE ";" "|" joined "${batch}")
        list(APPEND batches "${joined}")
        set(batch)
        set(count 0)
      endif()
    endforeach()
    if(batch)
      string(REPLACE ";" "|" joined "${batch}")
      list(APPEND batches "${joined}")
    endif()
    set(index 0)
    set(compiled ${kept})
    foreach(joined IN LISTS batches)
      string(REPLACE "|" ";" files "${joined}")
      list(LENGTH files length)
      if(length EQUAL 1)
        list(APPEND compiled ${PROJECT_SOURCE_DIR}/${files})
        continue()
      endif()
      set(text "/* A unity batch of ${target} (cmake/Tuvolo.cmake) */\n")
      foreach(file IN LISTS files)
        string(APPEND text "\n#include \"${file}\"\n")
      endforeach()
      set(batch_file ${binary_dir}/CMakeFiles/${target}.dir/Batches/batch_${index}.cxx)
      file(CONFIGURE OUTPUT ${batch_file} CONTENT "${text}" @ONLY)
      list(APPEND compiled ${batch_file})
      math(EXPR index "${index} + 1")
    endforeach()
    set_property(TARGET ${target} PROPERTY SOURCES ${compiled})
    set_property(TARGET ${target} PROPERTY UNITY_BUILD OFF)
  endforeach()
endfunction()
cmake_language(DEFER CALL tuvolo_unity_batches)

# A layer is one shared library made of every .cpp under its folders.
# Shared, so that reflection registrations in otherwise unreferenced files
# are never dropped by the linker.
function(tuvolo_layer target)
  set(sources)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  # Program entry points live in entry/ folders and belong to executables.
  list(FILTER sources EXCLUDE REGEX "/entry/")
  if(NOT sources)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${stub} "")
    list(APPEND sources ${stub})
  endif()
  add_library(${target} SHARED ${sources})
  tuvolo_settings(${target})
  set_property(TARGET ${target} PROPERTY UNITY_BUILD_BATCH_SIZE ${TUVOLO_UNITY_BATCH})
  # The test tree's libraries are compiled at -Og rather than the build type's -O1: a fifth
  # to a third less compile time (most of it is GCC's code generation for the header
  # templates every batch instantiates), while the tests spend little of their time in our own code (most
  # goes to decoding assets, the sanitizers' allocator, page faults and software rendering),
  # so they run as fast. The fuzz tree keeps -O1 for the fuzzers' speed.
  if(TUVOLO_SANITIZE AND NOT TUVOLO_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Og)
  endif()
  if(TUVOLO_UNITY_LAYERS)
    set_property(TARGET ${target} PROPERTY UNITY_BUILD ON)
  endif()
  tuvolo_unity_isolate(${sources})
endfunction()

# Keeps the files TUVOLO_UNITY_ISOLATED names out of the unity batches.
function(tuvolo_unity_isolate)
  foreach(source IN LISTS ARGN)
    cmake_path(NORMAL_PATH source OUTPUT_VARIABLE normal) # a layer of "." globs "<dir>/./..."
    foreach(pattern IN LISTS TUVOLO_UNITY_ISOLATED)
      if(normal MATCHES "${pattern}")
        set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()

# One GoogleTest executable per test folder.
function(tuvolo_test_dir name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources} ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
  tuvolo_settings(${name})
  # The test code itself is compiled without optimisation in a sanitized tree: a third less
  # compile time per test file, while the libraries under test, where the time is spent
  # when the tests run, keep the tree's -O1. The programs link at a fixed address (-no-pie):
  # their sanitizer records, most of the relocations a test program's start spends its time
  # on, then need none.
  if(TUVOLO_SANITIZE)
    target_compile_options(${name} PRIVATE -O0)
    target_link_options(${name} PRIVATE -no-pie)
  endif()
  # In CI's tree the test files are compiled in batches too; there each file is included in
  # its batch, so GCC takes a fixture in an anonymous namespace for one a header shares.
  if(TUVOLO_UNITY_LAYERS)
    set_property(TARGET ${name} PROPERTY UNITY_BUILD ON)
    set_property(TARGET ${name} PROPERTY UNITY_BUILD_BATCH_SIZE ${TUVOLO_UNITY_BATCH})
    tuvolo_unity_isolate(${sources})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock)
  # The checkout's paths reach the test files as TUVOLO_SOURCE_DIR, TUVOLO_BUILD_DIR and
  # TUVOLO_FIXTURES (tests/support/TestPaths.h) but are compiled into one small file: the rest
  # then compile alike in every checkout, and a clone's CI run reuses a developer's compiles.
  set(paths ${PROJECT_SOURCE_DIR}/tests/support/TestPaths.cpp)
  target_sources(${name} PRIVATE ${paths})
  set_source_files_properties(${paths} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
    COMPILE_DEFINITIONS "TUVOLO_SOURCE_PATH=\"${PROJECT_SOURCE_DIR}\";TUVOLO_BUILD_PATH=\"${PROJECT_BINARY_DIR}\"")
  target_compile_options(${name} PRIVATE "SHELL:-include ${PROJECT_SOURCE_DIR}/tests/support/TestPaths.h")
  tuvolo_test_suites(${name})
endfunction()

# ctest runs a test program once per test suite (--gtest_filter=<Suite>.*), not once per
# test: a sanitized program with its GL context costs far more to start than most tests take
# to run; the few longest suites run one entry per test (cmake/TestSuites.cmake). The tests
# are listed when ctest starts, from the program as built, so new suites need no configure.
# ctest's names are <Suite> or <Suite>.<Test> (-R picks suites); one test alone runs with
# `build-test/tests/<program> --gtest_filter=<Suite>.<Test>`.
function(tuvolo_test_suites target)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(TUVOLO_SUITE_PROGRAM [==[$<TARGET_FILE:${target}>]==])
set(TUVOLO_SUITE_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_tests.txt]==])
set(TUVOLO_SUITE_WORKDIR [==[${PROJECT_BINARY_DIR}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/TestSuites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
