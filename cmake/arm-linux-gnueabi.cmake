# Cross build for 32-bit ARM Linux (soft-float EABI), the usual processor of
# handheld Linux consoles, with Debian's cross compiler; tests run under
# qemu-user with the cross compiler's C and C++ libraries. Extra target
# libraries (LZO) are looked for under VESK_TARGET_ROOT as well.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi $ENV{VESK_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabi)
# Programs are linked statically: qemu-user's fork of a dynamically linked
# 32-bit ARM program crashes the child, and the tests fork.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
