# Cross build for Windows with Debian's mingw-w64 (i686). The -posix compilers
# carry std::thread and std::mutex; the runtime is linked statically.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_OBJDUMP i686-w64-mingw32-objdump)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Test programs run under wine, in the prefix that the Makefile prepares.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
# Hosts built with other compilers keep the stack only 4-byte aligned. The
# AVX2 routines spill 256-bit registers to a stack the compiler cannot align
# beyond that on Windows: Debian's mingw-w64 gcc emits only unaligned vector
# moves, and the assembler makes sure of it for any compiler.
set(CMAKE_CXX_FLAGS_INIT "-mstackrealign -Wa,-muse-unaligned-vector-move")
