# Cross builds with Zig's C++ compiler (clang with its own libc++, linked in statically, and the
# C library headers and stubs of many targets), for the target in QUILLBAR_ZIG_TARGET, such as
# x86_64-linux-gnu.2.28 (a glibc version may be named) or aarch64-macos. The presets in
# CMakePresets.json set it.
#
# Zig is found at $QUILLBAR_ZIG, else where `node scripts/fetch-runtime.js zig` unpacks the
# pinned release (build/runtimes/zig/zig). The archiver is llvm-ar, which indexes the objects of
# every target, where the host's binutils know only their own format.
set(QUILLBAR_ZIG_TARGET "" CACHE STRING "The target triple that zig c++ builds for")
if(NOT QUILLBAR_ZIG_TARGET)
  message(FATAL_ERROR "zig-toolchain.cmake: set QUILLBAR_ZIG_TARGET (for example x86_64-linux-gnu.2.28)")
endif()

if(NOT QUILLBAR_ZIG)
  if(DEFINED ENV{QUILLBAR_ZIG} AND NOT "$ENV{QUILLBAR_ZIG}" STREQUAL "")
    set(QUILLBAR_ZIG "$ENV{QUILLBAR_ZIG}")
  else()
    get_filename_component(QUILLBAR_ZIG "${CMAKE_CURRENT_LIST_DIR}/../build/runtimes/zig/zig" ABSOLUTE)
  endif()
endif()
if(NOT EXISTS "${QUILLBAR_ZIG}")
  message(FATAL_ERROR "quillbar: zig not found at ${QUILLBAR_ZIG}: run `node scripts/fetch-runtime.js zig` "
                      "or set QUILLBAR_ZIG to a zig 0.11.0")
endif()
set(QUILLBAR_ZIG "${QUILLBAR_ZIG}" CACHE FILEPATH "The zig executable of cross builds")
# The checks CMake compiles in projects of their own read the same two settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUILLBAR_ZIG_TARGET QUILLBAR_ZIG)

if(QUILLBAR_ZIG_TARGET MATCHES "macos")
  set(CMAKE_SYSTEM_NAME Darwin)
elseif(QUILLBAR_ZIG_TARGET MATCHES "windows")
  set(CMAKE_SYSTEM_NAME Windows)
else()
  set(CMAKE_SYSTEM_NAME Linux)
endif()
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${QUILLBAR_ZIG_TARGET}")

set(CMAKE_CXX_COMPILER "${QUILLBAR_ZIG}")
set(CMAKE_CXX_COMPILER_ARG1 c++)
set(CMAKE_CXX_FLAGS_INIT "-target ${QUILLBAR_ZIG_TARGET}")
set(CMAKE_USER_MAKE_RULES_OVERRIDE "${CMAKE_CURRENT_LIST_DIR}/zig-rules.cmake")

# Without llvm-ar a Linux build falls back to the host's ar, which indexes objects of its own
# CPU: enough on a native runner, not for a cross build or macOS.
set(QUILLBAR_LLVM_VERSIONS 18 17 16 15 14)
list(TRANSFORM QUILLBAR_LLVM_VERSIONS PREPEND llvm-ar- OUTPUT_VARIABLE QUILLBAR_AR_NAMES)
list(TRANSFORM QUILLBAR_LLVM_VERSIONS PREPEND llvm-ranlib- OUTPUT_VARIABLE QUILLBAR_RANLIB_NAMES)
find_program(QUILLBAR_LLVM_AR NAMES llvm-ar ${QUILLBAR_AR_NAMES})
find_program(QUILLBAR_LLVM_RANLIB NAMES llvm-ranlib ${QUILLBAR_RANLIB_NAMES})
if(QUILLBAR_LLVM_AR AND QUILLBAR_LLVM_RANLIB)
  set(CMAKE_AR "${QUILLBAR_LLVM_AR}" CACHE FILEPATH "" FORCE)
  set(CMAKE_RANLIB "${QUILLBAR_LLVM_RANLIB}" CACHE FILEPATH "" FORCE)
elseif(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  message(FATAL_ERROR "quillbar: a zig build for ${QUILLBAR_ZIG_TARGET} needs llvm-ar and llvm-ranlib "
                      "(Debian: apt-get install llvm)")
endif()

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
