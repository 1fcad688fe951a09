# Cross build of the macOS Audio Unit from Linux: Debian's clang targeting
# Darwin, libc++'s headers over our Darwin C headers (cmake/darwin/include),
# and ld64.lld linking against text stubs of the system libraries, written
# from cmake/darwin/stub-symbols.txt into a sysroot in the build tree.
# Universal: x86_64 from macOS 10.13, arm64 from macOS 11 (the compiler
# raises the arm64 slice's minimum to 11 by itself).
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_SYSTEM_VERSION 17)

set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_CXX_COMPILER_TARGET x86_64-apple-macos10.13)
set(CMAKE_OSX_DEPLOYMENT_TARGET 10.13 CACHE STRING "")
set(CMAKE_OSX_ARCHITECTURES "x86_64;arm64" CACHE STRING "")
set(CMAKE_AR /usr/bin/llvm-ar-14)
set(CMAKE_RANLIB /usr/bin/llvm-ranlib-14)
set(CMAKE_NM /usr/bin/llvm-nm-14)
set(CMAKE_OBJDUMP /usr/bin/llvm-objdump-14)
set(CMAKE_INSTALL_NAME_TOOL /usr/bin/llvm-install-name-tool-14)

# The sysroot: the stubs, generated at every configure (also inside the
# compiler checks), so the list file is their only source.
set(TANDREL_DARWIN_SYSROOT ${CMAKE_BINARY_DIR}/darwin-sysroot)
include(${CMAKE_CURRENT_LIST_DIR}/darwin/WriteStubs.cmake)
tandrel_write_darwin_stubs(${CMAKE_CURRENT_LIST_DIR}/darwin/stub-symbols.txt ${TANDREL_DARWIN_SYSROOT})
set(CMAKE_OSX_SYSROOT ${TANDREL_DARWIN_SYSROOT} CACHE PATH "")

# The compiler driver joins the slices with `lipo`; Debian names it llvm-lipo-14.
file(MAKE_DIRECTORY ${TANDREL_DARWIN_SYSROOT}/bin)
file(CREATE_LINK /usr/bin/llvm-lipo-14 ${TANDREL_DARWIN_SYSROOT}/bin/lipo SYMBOLIC)

execute_process(COMMAND clang++-14 -print-resource-dir OUTPUT_VARIABLE clang_resources
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(CMAKE_CXX_FLAGS_INIT
    "-B${TANDREL_DARWIN_SYSROOT}/bin -nostdinc -nostdinc++ -isystem /usr/lib/llvm-14/include/c++/v1 -isystem ${CMAKE_CURRENT_LIST_DIR}/darwin/include -isystem ${clang_resources}/include")
# ld64.lld-14 writes wrong unwind records; the driver passes
# -platform_version only to a linker it believes new enough. Debian's clang
# would link libstdc++ by default.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=/usr/bin/ld64.lld-16 -mlinker-version=711 -stdlib=libc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")
# No Linux library folder may reach the Darwin link through the driver.
set(CMAKE_CXX_LINKER_LAUNCHER env -u LIBRARY_PATH)

# Compiler checks build static libraries, since an executable would need
# more of the system than the stubs declare.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH ${TANDREL_DARWIN_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
