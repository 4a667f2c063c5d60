# One static library per module folder. Sources are globbed so that a new file
# in a module needs no edit of a shared list.
function(calvex_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXTRA_SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources AND NOT ARG_EXTRA_SOURCES)
    # A module without code yet is header-only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources} ${ARG_EXTRA_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# One GoogleTest executable per test folder, registered with CTest.
function(calvex_test_suite name)
  cmake_parse_arguments(ARG "" "" "DEPS;PROPERTIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # Listing the tests of a Windows build goes through Wine, whose first start is slow. CTest
  # takes GoogleTest's names as they are: a case's printout is no part of a test's name.
  # A test that hangs, or a process it leaves holding its output, fails after five minutes
  # instead of holding the whole run; each of them takes seconds.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
                       PROPERTIES TIMEOUT 300 ${ARG_PROPERTIES})
endfunction()

# A part of the tests or benchmarks that cannot be built here for want of a tool that the
# test command installs (the run command does not). The list is written to the build folder
# (see the end of the top CMakeLists.txt), and the test command configures again while it is
# not empty.
function(calvex_test_part_missing what)
  set_property(GLOBAL APPEND PROPERTY CALVEX_MISSING_TEST_PARTS "${what}")
  message(STATUS "Not built: ${what}")
endfunction()
