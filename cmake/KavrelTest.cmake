# kavrel_add_tests(<target> <libs...>): one GoogleTest binary from <folder>/tests/*.cpp.
# Tests run with HOME, KAVREL_HOME and every XDG folder inside a temporary folder
# (the test main sets them up), off-screen for Qt.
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
  # GCC 12 at -O2 reports false bounds and overlap warnings inside inlined std::string and
  # std::vector copies of the test fixtures; the tests run under AddressSanitizer instead.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-array-bounds -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
  target_compile_definitions(${name} PRIVATE
    KAVREL_FIXTURES="${KAVREL_FIXTURES}"
    KAVREL_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    KAVREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
