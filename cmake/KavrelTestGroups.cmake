# Run after a test program is linked: lists its tests and writes the ctest entries that run them.
# Starting a sanitizer build of a test program with Qt costs more than most tests, so one entry
# runs a group of tests of one suite in one process (at most GROUP tests, named whole in the
# filter). The entry is named "<program>:<Suite>" (with "#2", "#3" … where a suite fills several
# groups); a failing test names itself in the entry's output.
#   -DEXE=<test program> -DPROGRAM=<its name> -DOUT=<ctest file> -DGROUP=<tests per entry>
#   -DALONE=<suite,suite…>: suites whose every test runs in a process of its own (they change
#   process state or are long enough to be worth scheduling apart).
cmake_minimum_required(VERSION 3.25)

string(REPLACE "," ";" ALONE "${ALONE}")

if(NOT GROUP)
  set(GROUP 20)
endif()

execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen "${EXE}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE rc
  TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc}):\n${listing}\n${errors}")
endif()

# The listing: "Suite." lines (with "  # TypeParam = …" after typed suites), then "  Test" lines
# (with "  # GetParam() = …" after parameterised ones).
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  if(line MATCHES "^([^ ]+)\\.[ ]*$")
    set(suite "${CMAKE_MATCH_1}")
    # A suite name may hold "/" (instantiated parameterised suites); the variable name may not.
    string(MAKE_C_IDENTIFIER "${suite}" key)
    if(NOT DEFINED tests_${key})
      list(APPEND suites "${suite}")
      set(tests_${key} "")
    endif()
  elseif(line MATCHES "^  ([^ ]+)[ ]*$" AND suite)
    set(test "${CMAKE_MATCH_1}")
    # Disabled tests stay disabled, as they do when the program runs whole.
    if(NOT test MATCHES "^DISABLED_" AND NOT suite MATCHES "^DISABLED_")
      list(APPEND tests_${key} "${suite}.${test}")
    endif()
  endif()
endforeach()

set(content "# Written by KavrelTestGroups.cmake from ${PROGRAM} --gtest_list_tests\n")
set(total 0)
foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" key)
  set(tests "${tests_${key}}")
  list(LENGTH tests n)
  if(n EQUAL 0)
    continue()
  endif()
  math(EXPR total "${total} + ${n}")
  # Tests named in ALONE (or of a suite named there) each get an entry of their own.
  set(grouped "")
  foreach(t IN LISTS tests)
    if(suite IN_LIST ALONE OR t IN_LIST ALONE)
      string(APPEND content
        "add_test([==[${PROGRAM}:${t}]==] [==[${EXE}]==] [==[--gtest_filter=${t}]==])\n"
        "set_tests_properties([==[${PROGRAM}:${t}]==] PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen"
        " LABELS ${PROGRAM} COST 1000)\n")
    else()
      list(APPEND grouped "${t}")
    endif()
  endforeach()
  set(tests "${grouped}")
  list(LENGTH tests n)
  set(size ${GROUP})
  set(part 0)
  set(index 0)
  while(index LESS n)
    math(EXPR part "${part} + 1")
    math(EXPR last "${index} + ${size} - 1")
    if(last GREATER_EQUAL n)
      math(EXPR last "${n} - 1")
    endif()
    set(filter "")
    foreach(i RANGE ${index} ${last})
      list(GET tests ${i} t)
      if(filter)
        string(APPEND filter ":")
      endif()
      string(APPEND filter "${t}")
    endforeach()
    if(n GREATER size)
      set(name "${PROGRAM}:${suite}#${part}")
    else()
      set(name "${PROGRAM}:${suite}")
    endif()
    string(APPEND content
      "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen"
      " LABELS ${PROGRAM})\n")
    math(EXPR index "${last} + 1")
  endwhile()
endforeach()
if(total EQUAL 0)
  message(FATAL_ERROR "${EXE} lists no test")
endif()
file(WRITE "${OUT}" "${content}")
