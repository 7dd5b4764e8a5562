# Cross-builds the Windows console programs with mingw-w64:
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The executables are static: they need no DLL beyond the system's own
# (KERNEL32.dll and msvcrt.dll). Tests run through wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HALVM_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HALVM_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HALVM_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${HALVM_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${HALVM_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(HALVM_WINE NAMES wine wine64)
if(HALVM_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HALVM_WINE})
endif()
