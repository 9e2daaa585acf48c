# Read by ctest when it starts (a test include file, see tuvolo_test_suites in Tuvolo.cmake):
# adds one ctest entry per GoogleTest suite of one test program (per test for the longest).
#
# Set by the caller: TUVOLO_SUITE_PROGRAM (the program), TUVOLO_SUITE_LIST (where the test
# names are kept between runs) and TUVOLO_SUITE_WORKDIR (the build tree, where tests run).
# The program is asked for its tests only when it is newer than the kept list.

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
  # ("Suite/0.  # TypeParam = int"). Test names are indented, parameterised ones with their
  # parameter after a comment too. The list keeps one "<Suite>.<Test>" line per test.
  set(_tests)
  set(_suite "")
  string(REPLACE "\n" ";" _lines "${_listing}")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^([^ #][^ ]*)\\.( |$)")
      set(_suite "${CMAKE_MATCH_1}")
    elseif(_suite AND _line MATCHES "^  ([^ #]+)")
      list(APPEND _tests "${_suite}.${CMAKE_MATCH_1}")
    endif()
  endforeach()
  string(REPLACE ";" "\n" _text "${_tests}")
  file(WRITE "${TUVOLO_SUITE_LIST}" "${_text}\n")
endif()

# A song played to its end writes a replay into the build tree's assets/replays, and the
# playback suite checks that its own playback wrote none there: these suites take turns.
set(_replay_writers "^(ReplayPlayback|PlaySongEnd|ModchartScreen|PlayScreenVideo|PlayStateVideoTest|PlayOptions)$")

# The suites that run for a minute or more in the sanitized tree (each test a run of the game
# or the pack read back whole): one ctest entry per test, started before the rest, so that on
# a two-core machine they run beside each other and the short suites fill the gaps, rather
# than one of them starting last and running alone. Once ctest has timed a run it orders the
# entries by their own times (build-test/Testing/Temporary/CTestCostData.txt).
set(_long_suites "^(TitleStateFlow|TitleStateVersionCheck|TitleStateHidden|TitleStateIntro|AudioPackTest|ChartingStateTest|PlayScreen|PlayScreenUpdate|PlayJudgement|PlaySongEnd|ReplayPlayback|ModchartScreen|MainMenuTest|KeyBindMenuTest|AttachWindow|PlayInput|ModchartLibrary|PlayStateIntro)$")

# CI sets TUVOLO_SUITES_PER_PROCESS (.ci/run): there the short suites of the runtime and engine
# programs run that many to a process, since each start of a sanitized program costs a second
# or more of loading and relocating; their suites keep no state from one test to the next.
# The platform's suites keep a process each (one leaves SDL's audio device open for the next),
# as do the game's (each runs the game with its run-wide statics); a developer's run keeps one
# process per suite, so that -R picks one.
# SoundStreamTest keeps its own too: its first test has timed out waiting for the stream when
# it ran after the engine's other sound suites in one process (not yet understood).
set(_own_process "^(SoundStreamTest)$")
set(_per_process "$ENV{TUVOLO_SUITES_PER_PROCESS}")
if(NOT _per_process MATCHES "^[1-9][0-9]?$" OR NOT _program_name MATCHES "^test_(runtime|nexus)$")
  set(_per_process 1)
endif()

file(STRINGS "${TUVOLO_SUITE_LIST}" _tests)
set(_entries) # <name>|<filter>
set(_group)
set(_groups 0)
foreach(_test IN LISTS _tests)
  string(REGEX REPLACE "\\.[^.]*$" "" _suite "${_test}")
  if(_suite MATCHES "${_long_suites}")
    list(APPEND _entries "${_test}|${_test}")
  elseif(_per_process EQUAL 1 OR _suite MATCHES "${_own_process}")
    list(APPEND _entries "${_suite}|${_suite}.*")
  else()
    list(FIND _group "${_suite}.*" _at)
    if(NOT _at EQUAL -1)
      continue()
    endif()
    list(APPEND _group "${_suite}.*")
    list(LENGTH _group _size)
    if(_size EQUAL _per_process)
      math(EXPR _groups "${_groups} + 1")
      string(REPLACE ";" ":" _filter "${_group}")
      list(APPEND _entries "${_program_name}-suites-${_groups}|${_filter}")
      set(_group)
    endif()
  endif()
endforeach()
if(_group)
  math(EXPR _groups "${_groups} + 1")
  string(REPLACE ";" ":" _filter "${_group}")
  list(APPEND _entries "${_program_name}-suites-${_groups}|${_filter}")
endif()
list(REMOVE_DUPLICATES _entries)
foreach(_entry IN LISTS _entries)
  string(REGEX REPLACE "\\|.*$" "" _name "${_entry}")
  string(REGEX REPLACE "^[^|]*\\|" "" _filter "${_entry}")
  add_test("${_name}" "${TUVOLO_SUITE_PROGRAM}" "--gtest_filter=${_filter}")
  set_tests_properties("${_name}" PROPERTIES WORKING_DIRECTORY "${TUVOLO_SUITE_WORKDIR}")
  string(REGEX REPLACE "\\.[^.]*$" "" _suite "${_name}")
  if(NOT _filter MATCHES "\\*")
    set_tests_properties("${_name}" PROPERTIES COST 100)
  endif()
  if(_suite MATCHES "${_replay_writers}")
    set_tests_properties("${_name}" PROPERTIES RESOURCE_LOCK replays)
  endif()
endforeach()
