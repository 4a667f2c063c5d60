# Checks that every copy of the program's version outside the C++ build equals the project
# version of the top CMakeLists.txt (VERSION), the one source. The C++ programs and the
# build configurations in config/ take it from CMake; these files cannot, because they are
# read as they are: the front end also builds and runs on its own, and the setup carries
# install.ps1 byte for byte.
#   cmake -DSOURCE_DIR=... -DVERSION=... -P same_version.cmake
set(copies
  "web/package.json" [=["version": "([^"]*)"]=]
  "web/src/app/shell/hostCommands.ts" [=[PACKAGE_VERSION = '([^']*)']=]
  "installer-scripts/install.ps1" [=[\[string\]\$Version = '([^']*)']=])

set(failures "")
list(LENGTH copies count)
math(EXPR last "${count} - 1")
foreach(at RANGE 0 ${last} 2)
  math(EXPR pattern_at "${at} + 1")
  list(GET copies ${at} file)
  list(GET copies ${pattern_at} pattern)
  file(READ "${SOURCE_DIR}/${file}" text)
  if(NOT text MATCHES "${pattern}")
    string(APPEND failures "\n  ${file}: no version found (pattern ${pattern})")
  elseif(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    string(APPEND failures "\n  ${file}: \"${CMAKE_MATCH_1}\"")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "These differ from the project version \"${VERSION}\" in CMakeLists.txt:${failures}")
endif()
