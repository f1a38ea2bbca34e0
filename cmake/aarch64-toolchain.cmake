# SPDX-License-Identifier: GPL-3.0-or-later
# Cross build of the Qt-free core for aarch64; the tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /usr/lib/aarch64-linux-gnu)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# The tests run against the arm64 multiarch libraries (gtest, mpfr and the C
# library they need, in /lib/aarch64-linux-gnu), so the dynamic loader must be
# theirs too: with the cross tool chain's loader from /usr/aarch64-linux-gnu,
# the multiarch C library hangs in its first thread start.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /)
