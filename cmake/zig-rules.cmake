# Loaded after CMake's platform rules in zig cross builds: zig c++ 0.11 has no -bundle, which
# CMake's macOS rules use for loadable modules, and builds a Mach-O module with -shared instead.
if(CMAKE_SYSTEM_NAME STREQUAL "Darwin")
  set(CMAKE_SHARED_MODULE_CREATE_CXX_FLAGS "-shared")
endif()
