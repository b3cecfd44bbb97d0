# Cross-compiling the Windows screensaver on Debian with mingw-w64.
# The -posix compilers use the POSIX thread model, which std::thread needs;
# everything of the compiler's runtime is linked statically (see
# platform/windows/CMakeLists.txt), so the .scr needs no DLL of mingw's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VL_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VL_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
