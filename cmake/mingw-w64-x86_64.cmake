# Cross-building for 64-bit Windows with Debian's MinGW-w64 compilers (the
# posix thread model, which std::thread needs).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VRK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VRK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VRK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VRK_MINGW_TRIPLE}-windres)

# Libraries and headers come from the Windows sysroot only; programs such
# as the emulator from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VRK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
