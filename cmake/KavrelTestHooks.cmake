# kavrel_test_hooks(<library> [SOURCES <file>...] [TEST_SOURCES <file>...] [TEST_INCLUDES <dir>...])
#
# The few files of a library that hold faults or introspection for tests are built twice, beside
# the library: <library>_plain as they ship, and <library>_hooks compiled with KAVREL_TEST_HOOKS
# (where the files define their hooks) plus TEST_SOURCES (the scripted stand-ins of the library's
# interfaces, for one). The library itself leaves the choice to the program (or shared library)
# being linked: one whose target sets the property KAVREL_TEST_HOOKS (every test program does,
# kavrel_add_tests) links the hooks build and sees TEST_INCLUDES, where the hooks are declared;
# kavrel, retouch and libKavrel.so link the plain one. A program never holds both. Only these
# files are compiled twice, not the library.
function(kavrel_test_hooks lib)
  cmake_parse_arguments(arg "" "" "SOURCES;TEST_SOURCES;TEST_INCLUDES" ${ARGN})
  # A library whose shipped files hold no hook (only test sources) has no plain build.
  set(builds ${lib}_hooks)
  add_library(${lib}_hooks STATIC ${arg_SOURCES} ${arg_TEST_SOURCES})
  if(arg_SOURCES)
    add_library(${lib}_plain STATIC ${arg_SOURCES})
    list(APPEND builds ${lib}_plain)
    set(chosen "$<IF:$<BOOL:$<TARGET_PROPERTY:KAVREL_TEST_HOOKS>>,${lib}_hooks,${lib}_plain>")
  else()
    set(chosen "$<$<BOOL:$<TARGET_PROPERTY:KAVREL_TEST_HOOKS>>:${lib}_hooks>")
  endif()
  target_compile_definitions(${lib}_hooks PRIVATE KAVREL_TEST_HOOKS)
  target_include_directories(${lib}_hooks PRIVATE ${arg_TEST_INCLUDES})
  get_target_property(automoc ${lib} AUTOMOC)
  if(NOT automoc)
    set(automoc OFF)
  endif()
  foreach(build IN LISTS builds)
    # The files call back into their library (and it into them): the two static libraries name
    # each other, which CMake links as a cycle.
    target_link_libraries(${build} PRIVATE ${lib})
    set_target_properties(${build} PROPERTIES UNITY_BUILD OFF AUTOMOC ${automoc})
  endforeach()
  target_link_libraries(${lib} PUBLIC "$<LINK_ONLY:${chosen}>")
  if(arg_TEST_INCLUDES)
    target_include_directories(${lib} INTERFACE
      "$<$<BOOL:$<TARGET_PROPERTY:KAVREL_TEST_HOOKS>>:${arg_TEST_INCLUDES}>")
  endif()
endfunction()
