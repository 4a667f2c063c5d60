# Checks that building the two programs (what scripts/build.sh programs asks of the run
# command's build folder) runs no step of the tests or benchmarks: every command Ninja would
# run for those targets, up to date or not, is listed, and none may read or write anything
# under tests/ or bench/, of the sources or of the build folder.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DMAKE_PROGRAM=... -DGENERATOR=... -P this file
#   [-DTARGETS=...] to check other targets
cmake_minimum_required(VERSION 3.25)
if(NOT GENERATOR STREQUAL "Ninja")
  message(FATAL_ERROR "needs a Ninja build folder, not ${GENERATOR}")
endif()
if(NOT DEFINED TARGETS)
  set(TARGETS calvex-desktop calvex-desktop-setup)
endif()
execute_process(
  COMMAND ${MAKE_PROGRAM} -C ${BUILD_DIR} -t commands ${TARGETS}
  OUTPUT_VARIABLE commands
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ninja -t commands ${TARGETS} failed (${status})")
endif()

string(REPLACE ";" "\\;" commands "${commands}")
string(REPLACE "\n" ";" commands "${commands}")
list(LENGTH commands count)
if(count LESS 10)
  message(FATAL_ERROR "only ${count} commands listed for ${TARGETS}: not a full build")
endif()
string(REGEX REPLACE "([][+.*?^$()|\\\\])" "\\\\\\1" source_pattern "${SOURCE_DIR}")
set(test_path "(^|[ =:'\"])(${source_pattern}/)?(tests|bench)/")
set(offending "")
foreach(command IN LISTS commands)
  if(command MATCHES "${test_path}")
    string(SUBSTRING "${command}" 0 300 shown)
    string(APPEND offending "\n  ${shown}")
  endif()
endforeach()
if(offending)
  message(FATAL_ERROR "Building ${TARGETS} runs steps of the tests or benchmarks:${offending}")
endif()
message(STATUS "${count} commands build ${TARGETS}; none of them belongs to the tests")
