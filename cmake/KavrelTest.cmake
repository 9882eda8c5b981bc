# kavrel_add_tests(<target> <libs...>): one GoogleTest binary from <folder>/tests/*.cpp.
# Tests run with HOME, KAVREL_HOME and every XDG folder inside a temporary folder
# (the test main sets them up), off-screen for Qt.
set(KAVREL_TEST_GROUPS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/KavrelTestGroups.cmake)
# How many tests of one suite share a process, and the suites and tests that run alone: the save
# killed at random points (long: started first), the file commands killed at each rename (each a
# minute's worth of helper runs, scheduled apart; CommandKillEach one command's kills at one side
# of its renames), and the session-bus test (Qt keeps the first bus address a process connects to).
set(KAVREL_TEST_GROUP 25)
set(KAVREL_TEST_ALONE "DataBaseKill,CommandKill,CommandKillEach,DesktopShell.FileManagerShowsThePropertiesOverTheSessionBus")
function(kavrel_add_tests name)
  if(NOT KAVREL_TESTS)
    return()
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest kavrel_testmain)
  # Test programs link the test builds of the files that hold hooks for tests: the host-file
  # module's faults (HostFaults.h) and the others (cmake/KavrelTestHooks.cmake).
  set_target_properties(${name} PROPERTIES KAVREL_TEST_HOOKS ON)
  # GCC 12 at -O2 reports false bounds and overlap warnings inside inlined std::string and
  # std::vector copies of the test fixtures; the tests run under AddressSanitizer instead.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-array-bounds -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
  target_compile_definitions(${name} PRIVATE
    KAVREL_FIXTURES="${KAVREL_FIXTURES}"
    KAVREL_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    KAVREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # The ctest entries are written after each link from the program's own list of tests: one
  # entry runs a group of tests of one suite in one process (cmake/KavrelTestGroups.cmake).
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_groups.cmake")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${name}> -DPROGRAM=${name} -DOUT=${ctest_file}
            -DGROUP=${KAVREL_TEST_GROUP} "-DALONE=${KAVREL_TEST_ALONE}"
            -P ${KAVREL_TEST_GROUPS_SCRIPT}
    BYPRODUCTS ${ctest_file}
    VERBATIM)
  # Until the program is built, ctest shows one entry that says so.
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  file(WRITE "${include_file}"
    "if(EXISTS [==[${ctest_file}]==])\n"
    "  include([==[${ctest_file}]==])\n"
    "else()\n"
    "  add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
