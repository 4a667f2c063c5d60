# Third-party pieces for the Windows cross build. The host's CMake packages
# describe Linux libraries, so they are not used here.

# nlohmann-json is header-only: expose just its headers. Pointing the cross
# compiler at the host's /usr/include would mix glibc headers into the build.
set(calvex_cross_include ${CMAKE_BINARY_DIR}/cross-include)
file(MAKE_DIRECTORY ${calvex_cross_include})
file(CREATE_LINK /usr/include/nlohmann ${calvex_cross_include}/nlohmann SYMBOLIC)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${calvex_cross_include})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

# GoogleTest from Debian's sources, compiled with the cross compiler; it
# defines the GTest:: targets itself.
function(calvex_add_cross_googletest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(lib gtest gtest_main gmock gmock_main)
    target_compile_options(${lib} PRIVATE -w)  # not our code; keep -Werror builds green
  endforeach()
endfunction()
