# Cross build for Windows x86-64 with Debian's mingw-w64, run under Wine.
#
# The posix thread model is required: the win32 model has no std::thread or
# std::mutex. The runtime is linked statically so that the executables need no
# libwinpthread-1.dll / libstdc++-6.dll beside them, under Wine or on Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wine's 64-bit loader by absolute path: /usr/bin/wine is a wrapper script
# that prefers a 32-bit loader and prints hints on stderr.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
