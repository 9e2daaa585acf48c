# Read by ctest when it starts (a test include file, see tuvolo_test_suites in Tuvolo.cmake):
# adds one ctest entry per GoogleTest suite of one test program.
#
# Set by the caller: TUVOLO_SUITE_PROGRAM (the program), TUVOLO_SUITE_LIST (where the suite
# names are kept between runs) and TUVOLO_SUITE_WORKDIR (the build tree, where tests run).
# The program is asked for its suites only when it is newer than the kept list.

get_filename_component(_program_name "${TUVOLO_SUITE_PROGRAM}" NAME)
if(NOT EXISTS "${TUVOLO_SUITE_PROGRAM}")
  # Not built (yet): a failing entry says so rather than the suites going missing unnoticed.
  add_test("${_program_name}_NOT_BUILT" "${_program_name}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${TUVOLO_SUITE_LIST}" OR "${TUVOLO_SUITE_PROGRAM}" IS_NEWER_THAN "${TUVOLO_SUITE_LIST}")
  execute_process(
    COMMAND "${TUVOLO_SUITE_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${TUVOLO_SUITE_WORKDIR}"
    OUTPUT_VARIABLE _listing
    ERROR_VARIABLE _errors
    RESULT_VARIABLE _result
    TIMEOUT 120)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "${_program_name} --gtest_list_tests failed (${_result}):\n${_listing}${_errors}")
  endif()
  # Suites start in the first column and end with a dot; typed suites carry a comment
  # ("Suite/0.  # TypeParam = int"). Test names are indented.
  set(_suites)
  string(REPLACE "\n" ";" _lines "${_listing}")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^([^ #][^ ]*)\\.( |$)")
      list(APPEND _suites "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _suites)
  string(REPLACE ";" "\n" _text "${_suites}")
  file(WRITE "${TUVOLO_SUITE_LIST}" "${_text}\n")
endif()

# A song played to its end writes a replay into the build tree's assets/replays, and the
# playback suite checks that its own playback wrote none there: these suites take turns.
set(_replay_writers "^(ReplayPlayback|PlaySongEnd|ModchartScreen|PlayScreenVideo|PlayStateVideoTest)$")

file(STRINGS "${TUVOLO_SUITE_LIST}" _suites)
foreach(_suite IN LISTS _suites)
  add_test("${_suite}" "${TUVOLO_SUITE_PROGRAM}" "--gtest_filter=${_suite}.*")
  set_tests_properties("${_suite}" PROPERTIES WORKING_DIRECTORY "${TUVOLO_SUITE_WORKDIR}")
  if(_suite MATCHES "${_replay_writers}")
    set_tests_properties("${_suite}" PROPERTIES RESOURCE_LOCK replays)
  endif()
endforeach()
