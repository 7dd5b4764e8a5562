# Cross-builds for another Linux machine with Debian's cross compilers, the
# tests run there through qemu-user:
#   cmake -S . -B build-cross-aarch64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/linux-cross.cmake \
#         -DHALVM_CROSS=aarch64-linux-gnu
# HALVM_CROSS is the target's triple as Debian names its cross compilers
# (aarch64-linux-gnu, s390x-linux-gnu, i686-linux-gnu, ...).
if(NOT HALVM_CROSS)
  message(FATAL_ERROR "Give the target's triple: -DHALVM_CROSS=aarch64-linux-gnu (or s390x-linux-gnu, i686-linux-gnu)")
endif()
# CMake reads this file again for each check it compiles, with none of the
# cache: the triple is handed on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HALVM_CROSS)

set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${HALVM_CROSS})

set(CMAKE_C_COMPILER ${HALVM_CROSS}-gcc)
set(CMAKE_CXX_COMPILER ${HALVM_CROSS}-g++)

# The target's own libraries and headers only: the host's GoogleTest and
# libvterm are not for it.
set(HALVM_CROSS_ROOT /usr/${HALVM_CROSS})
set(CMAKE_FIND_ROOT_PATH ${HALVM_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu names i686 i386.
set(HALVM_QEMU_ARCH ${CMAKE_SYSTEM_PROCESSOR})
if(HALVM_QEMU_ARCH MATCHES "^i[3-6]86$")
  set(HALVM_QEMU_ARCH i386)
endif()
find_program(HALVM_QEMU qemu-${HALVM_QEMU_ARCH})
if(HALVM_QEMU)
  # -L: the target's loader and libraries. The library path is given as
  # well: without it i686's loader takes the host's /lib32 libc through the
  # host's library cache, and fork and threads hang.
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${HALVM_QEMU} -L ${HALVM_CROSS_ROOT} -E LD_LIBRARY_PATH=${HALVM_CROSS_ROOT}/lib)
endif()
