# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the posix-threads flavour, so
# std::thread, std::mutex and std::filesystem work).
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DQM_WIN64_PREFIX=<libraries> ...
#
# QM_WIN64_PREFIX is where scripts/build-windows installs the cross-built giflib,
# libjpeg-turbo, libpng and GoogleTest; zlib comes from Debian's libz-mingw-w64-dev.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QM_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QM_MINGW_TRIPLE}-windres)

# The prefix reaches try_compile projects only through this list or the environment.
if(NOT QM_WIN64_PREFIX AND DEFINED ENV{QM_WIN64_PREFIX})
  set(QM_WIN64_PREFIX "$ENV{QM_WIN64_PREFIX}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QM_WIN64_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${QM_MINGW_TRIPLE})
if(QM_WIN64_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${QM_WIN64_PREFIX})
endif()
# Build tools (nasm, gzip, pkg-config) come from this machine; headers, libraries and
# package configurations only from the Windows side.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in: Wine ends a program at once (code 53) when it cannot find the
# MinGW runtime DLLs, and a shipped saver should be one file anyway.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(BUILD_SHARED_LIBS OFF CACHE BOOL "Static libraries only")
# Otherwise FindZLIB picks the import library and the program needs zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)

# Test programs run under Wine; ctest and gtest_discover_tests go through this wrapper.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  get_filename_component(QM_WINE_RUN "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run" ABSOLUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${QM_WINE_RUN};--buffered")
endif()
