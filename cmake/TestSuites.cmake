# Read by ctest when it starts (a test include file, see tuvolo_test_suites in Tuvolo.cmake):
# adds one ctest entry per GoogleTest suite of one test program (the longest in a few shards).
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

# The suites that run for a minute or more in the sanitized tree (each test a run of the game
# or the pack read back whole) run in shards of at most four tests, started before the rest, so
# that on a two-core machine they run beside each other and the short suites fill the gaps,
# rather than one of them starting last and running alone; a shard rather than a process per
# test, since each start of a sanitized game program costs time. Once ctest has
# timed a run it orders the entries by their own times (build-test/Testing/Temporary/CTestCostData.txt).
set(_long_suites "^(TitleStateFlow|TitleStateVersionCheck|TitleStateHidden|TitleStateIntro|AudioPackTest|ChartingStateTest|PlayScreen|PlayScreenUpdate|PlayJudgement|PlaySongEnd|ReplayPlayback|ModchartScreen|MainMenuTest|KeyBindMenuTest|AttachWindow|PlayInput|ModchartLibrary|PlayStateIntro|HostileScript|PlayLayout|Screens|CloseAtCutscene|LeakCheck)$")
set(_shard_most 4)

# CI sets TUVOLO_SUITES_PER_PROCESS (.ci/run): there the short suites of the runtime, engine and
# pack programs run that many to a process, since each start of a sanitized program costs a
# few tenths of a second of loading and relocating; their suites keep no state from one test to the next.
# The platform's suites keep a process each (a sound played without a device opens SDL's for the
# rest of the run, and SDL's dummy driver opens one device at a time), as do the game's (each
# runs the game with its run-wide statics); a developer's run keeps one process per suite, so
# that -R picks one.
# SoundStreamTest keeps its own too: its first test has timed out waiting for the stream when
# it ran after the engine's other sound suites in one process (not yet understood).
set(_own_process "^(SoundStreamTest)$")
set(_per_process "$ENV{TUVOLO_SUITES_PER_PROCESS}")
if(NOT _per_process MATCHES "^[1-9][0-9]?$" OR NOT _program_name MATCHES "^test_(runtime|nexus|tools)$")
  set(_per_process 1)
endif()

file(STRINGS "${TUVOLO_SUITE_LIST}" _tests)
set(_entries) # <name>|<filter>
set(_group)
set(_grouped)
set(_groups 0)
set(_long_tests) # <suite>|<test>, in the program's order
foreach(_test IN LISTS _tests)
  string(REGEX REPLACE "\\.[^.]*$" "" _suite "${_test}")
  if(_suite MATCHES "${_long_suites}")
    list(APPEND _long_tests "${_suite}|${_test}")
  elseif(_per_process EQUAL 1 OR _suite MATCHES "${_own_process}")
    list(APPEND _entries "${_suite}|${_suite}.*")
  else()
    # A suite whose tests lie in two files is listed twice, apart: it joins one group only.
    list(FIND _grouped "${_suite}" _at)
    if(NOT _at EQUAL -1)
      continue()
    endif()
    list(APPEND _grouped "${_suite}")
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

# Each long suite in as few shards of at most _shard_most tests as there can be, of even sizes
# (seven tests run as four and three): <Suite> when one shard holds it, else <Suite>-1, <Suite>-2...
set(_long_entries) # <name>|<filter>, cost ordered after the rest
set(_long_suite_names)
foreach(_item IN LISTS _long_tests)
  string(REGEX REPLACE "\\|.*$" "" _suite "${_item}")
  list(APPEND _long_suite_names "${_suite}")
endforeach()
list(REMOVE_DUPLICATES _long_suite_names)
foreach(_suite IN LISTS _long_suite_names)
  set(_members)
  foreach(_item IN LISTS _long_tests)
    if(_item MATCHES "^${_suite}\\|(.*)$")
      list(APPEND _members "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(LENGTH _members _count)
  math(EXPR _shards "(${_count} + ${_shard_most} - 1) / ${_shard_most}")
  math(EXPR _base "${_count} / ${_shards}")
  math(EXPR _larger "${_count} % ${_shards}")
  set(_index 0)
  foreach(_shard RANGE 1 ${_shards})
    # The first (count mod shards) shards take one test more than the rest.
    set(_size ${_base})
    if(_shard LESS_EQUAL _larger)
      math(EXPR _size "${_base} + 1")
    endif()
    set(_filter)
    foreach(_unused RANGE 1 ${_size})
      list(GET _members ${_index} _member)
      list(APPEND _filter "${_member}")
      math(EXPR _index "${_index} + 1")
    endforeach()
    string(REPLACE ";" ":" _filter "${_filter}")
    if(_shards EQUAL 1)
      list(APPEND _long_entries "${_suite}|${_filter}")
    else()
      list(APPEND _long_entries "${_suite}-${_shard}|${_filter}")
    endif()
  endforeach()
endforeach()

list(REMOVE_DUPLICATES _entries)
foreach(_entry IN LISTS _long_entries _entries)
  string(REGEX REPLACE "\\|.*$" "" _name "${_entry}")
  string(REGEX REPLACE "^[^|]*\\|" "" _filter "${_entry}")
  add_test("${_name}" "${TUVOLO_SUITE_PROGRAM}" "--gtest_filter=${_filter}")
  set_tests_properties("${_name}" PROPERTIES WORKING_DIRECTORY "${TUVOLO_SUITE_WORKDIR}")
  if(NOT _filter MATCHES "\\*")
    set_tests_properties("${_name}" PROPERTIES COST 100)
  endif()
endforeach()
