# Shared build settings: warnings, sanitizers and the one-library-per-layer rule.

set(TUVOLO_WARNINGS -Wall -Wextra -Werror)
set(TUVOLO_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)

# Source paths in __FILE__ (trace lines) start at the repository root. ccache with a
# base_dir hands the compiler the path relative to the build tree instead, so that form is
# mapped as well.
file(RELATIVE_PATH TUVOLO_SOURCE_FROM_BUILD ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
string(REGEX REPLACE "/$" "" TUVOLO_SOURCE_FROM_BUILD "${TUVOLO_SOURCE_FROM_BUILD}")

# A fuzz tree instruments every library for libFuzzer's coverage on top of the sanitizers;
# the fuzz targets themselves link libFuzzer (tests/fuzz).
if(TUVOLO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TUVOLO_FUZZ needs Clang: configure with CC=clang CXX=clang++ (scripts/fuzz does)")
  endif()
  set(TUVOLO_SANITIZE ON)
  list(APPEND TUVOLO_SANITIZE_FLAGS -fsanitize=fuzzer-no-link)
endif()

# Applies the project's compile settings to one of our own targets.
function(tuvolo_settings target)
  target_compile_options(${target} PRIVATE ${TUVOLO_WARNINGS}
    -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
  if(TUVOLO_SOURCE_FROM_BUILD)
    target_compile_options(${target} PRIVATE -fmacro-prefix-map=${TUVOLO_SOURCE_FROM_BUILD}/=)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  if(TUVOLO_SANITIZE)
    target_compile_options(${target} PRIVATE ${TUVOLO_SANITIZE_FLAGS})
    target_link_options(${target} PUBLIC ${TUVOLO_SANITIZE_FLAGS})
  endif()
endfunction()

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
endfunction()

# One GoogleTest executable per test folder.
function(tuvolo_test_dir name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources} ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
  tuvolo_settings(${name})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    TUVOLO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TUVOLO_BUILD_DIR="${PROJECT_BINARY_DIR}"
    TUVOLO_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
endfunction()
