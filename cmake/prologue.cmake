# SPDX-License-Identifier: MIT
# The set-up both builds share, included right after project() by
# CMakeLists.txt (the program) and backend/CMakeLists.txt (the Windows cross
# build): the C++ standard, the default build type, compile_commands.json,
# the warnings, the version define and the platform's hardening. The
# sanitizer options (QLEVEL_SANITIZE, QLEVEL_TSAN) are the program's only.
# Set QLEVEL_VERSION (major.minor.patch) before including it.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)  # compile_commands.json for clangd and clang-tidy

# make test builds with QLEVEL_WERROR=ON, so a new warning fails it.
option(QLEVEL_WERROR "Treat compiler warnings as errors" OFF)
set(QLEVEL_WARNINGS -Wall -Wextra)  # also the fuzz targets' (cmake/fuzz.cmake)
add_compile_options(${QLEVEL_WARNINGS})
if(QLEVEL_WERROR)
  add_compile_options(-Werror)
endif()
add_compile_definitions(QLEVEL_VERSION="${QLEVEL_VERSION}")

# The platform's hardening. On Linux, the flags distributions build with,
# for the optimised build types (_FORTIFY_SOURCE needs the optimiser) that
# carry no sanitizer (whose own checks and interceptors these would stand in
# the way of). The flags go before the packager's CFLAGS, CXXFLAGS and
# LDFLAGS (which CMake keeps in CMAKE_<LANG>_FLAGS and
# CMAKE_EXE_LINKER_FLAGS), so a packager's choice wins.
set(QLEVEL_HARDENED OFF)  # whether the Linux flags apply (package.hardening)
if(WIN32)
  # As Windows expects: relocatable anywhere in the 64-bit space (ASLR),
  # data never executable.
  add_link_options(-Wl,--dynamicbase,--nxcompat,--high-entropy-va)
elseif(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$" AND NOT QLEVEL_SANITIZE AND NOT QLEVEL_TSAN)
  set(QLEVEL_HARDENED ON)
  set(QLEVEL_HARDENING "-D_FORTIFY_SOURCE=2 -fstack-protector-strong -fPIE")
  set(CMAKE_C_FLAGS "${QLEVEL_HARDENING} ${CMAKE_C_FLAGS}")
  set(CMAKE_CXX_FLAGS "${QLEVEL_HARDENING} ${CMAKE_CXX_FLAGS}")
  set(CMAKE_EXE_LINKER_FLAGS "-pie -Wl,-z,relro,-z,now ${CMAKE_EXE_LINKER_FLAGS}")
endif()
