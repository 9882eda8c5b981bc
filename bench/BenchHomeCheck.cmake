# Runs the benchmarks' home probe with HOME and XDG_CONFIG_HOME on a sentinel folder and TMPDIR on
# a folder of its own, then checks that every folder the probe used was inside one run folder
# under TMPDIR (already so for its statics), that its setting was written there, that the
# sentinel stayed empty and that nothing is left in TMPDIR. With SIGNAL (a number) the probe stops
# itself with that signal after its writes, and nothing may be left in TMPDIR either.
#   -DPROBE=<kavrel_bench_home_probe> -DWORK=<a scratch folder> [-DSIGNAL=<n>]
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
set(sentinel "${WORK}/sentinel")
set(tmp "${WORK}/tmp")
file(MAKE_DIRECTORY "${sentinel}" "${tmp}")
set(probe_args "")
if(DEFINED SIGNAL)
  set(probe_args signal ${SIGNAL})
endif()

execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "HOME=${sentinel}" "XDG_CONFIG_HOME=${sentinel}" "XDG_DATA_HOME=${sentinel}"
          "XDG_CACHE_HOME=${sentinel}" "KAVREL_HOME=${sentinel}" "XDG_RUNTIME_DIR=${sentinel}" "TMPDIR=${tmp}"
          "${PROBE}" ${probe_args}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE rc
  TIMEOUT 60)
if(DEFINED SIGNAL)
  # The probe says so when it outlived its signal.
  if(out MATCHES "SURVIVED")
    message(FATAL_ERROR "the probe was not ended by signal ${SIGNAL}:\n${out}\n${err}")
  endif()
elseif(NOT rc EQUAL 0)
  message(FATAL_ERROR "the probe failed (${rc}):\n${out}\n${err}")
endif()

string(REGEX MATCH "RUN_FOLDER=([^\n]*)" _ "${out}")
set(run "${CMAKE_MATCH_1}")
if(NOT run MATCHES "^${tmp}/kavrel-bench-[^/]+$")
  message(FATAL_ERROR "the run folder is not a folder of its own under TMPDIR:\n${out}")
endif()
foreach(var HOME KAVREL_HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_RUNTIME_DIR TMPDIR
            STATIC_XDG_CONFIG_HOME SETTINGS_FILE)
  string(REGEX MATCH "(^|\n)${var}=([^\n]*)" _ "${out}")
  set(value "${CMAKE_MATCH_2}")
  string(FIND "${value}" "${run}/" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "${var} is outside the run folder (${value}):\n${out}")
  endif()
endforeach()

file(GLOB_RECURSE in_sentinel LIST_DIRECTORIES true "${sentinel}/*")
if(in_sentinel)
  message(FATAL_ERROR "the probe wrote into the sentinel home: ${in_sentinel}")
endif()
file(GLOB_RECURSE in_tmp LIST_DIRECTORIES true "${tmp}/*")
if(in_tmp)
  message(FATAL_ERROR "the probe left things in TMPDIR: ${in_tmp}")
endif()
file(REMOVE_RECURSE "${WORK}")
