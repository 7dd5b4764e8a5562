# The protections a Debian package gets from dpkg-buildflags with
# hardening=+all, and the stack-clash and control-flow ones on top, for every
# tree built for this system. The Windows programs keep mingw-w64's own set
# (ASLR, high-entropy addresses, NX), checked in their PE header.
#
# A Debian package's build has one source of flags, dpkg-buildflags, which
# gives the same set (debian/rules adds the stack-clash and control-flow
# ones): it builds with HALVM_HARDENING=OFF, and none of these is added.
if(WIN32 OR NOT HALVM_HARDENING)
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckPIESupported)

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
# Not every target has them (-fcf-protection is x86's).
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "HALVM_HAS${flag}" var)
  check_cxx_compiler_flag(${flag} ${var})
  if(${var})
    add_compile_options(${flag})
  endif()
endforeach()

# The fortified functions need optimisation: without it glibc warns, and the
# warning is an error in the test trees. A compiler that defines the macro
# itself gets this level instead.
add_compile_options(
  "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_pie_supported()
add_link_options(-Wl,-z,relro -Wl,-z,now)
