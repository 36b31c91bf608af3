# SPDX-License-Identifier: MIT
# The Windows backend, built with the MinGW-w64 cross compiler by the target
# win_build (part of the default build: backend/ configured and built into
# <build>/win, qlevel.exe included) and tested under Wine:
#   win.host_flags        a cross build with dpkg-buildflags' host flags in the environment
#   win.portable_compile  the toolkit headers and qlevel.cpp against our Xlib header
#   win.wine_start/stop   one private Xvfb + WINEPREFIX for all Wine tests
#   win.<name>            tests/win/<name>_test.cpp run under wine
#   win.qlevel_cli        qlevel.exe's command line against the Linux binary
#   win.qlevel_pe         its PE file read back: GUI subsystem, hardening, icon, version, manifest
#   win.qlevel_gui        its window under Wine (screenshot, buttons, double clicks, close, sampling)
#   win.qlevel_pixels     its whole window against the Linux binary's, pixel by pixel outside text,
#                         and copying what changed to the screen against copying all
#   win.qlevel_logging    its CSV log (schedule, values from a D: drive, the shutdown row)
#   win.qlevel_paths      screenshots and logs at Windows paths (drives, "\", non-ASCII names)
#   win.qlevel_wm         its window where the window system decides: fullscreen without and
#                         under a window manager (openbox), a window larger than the screen
#   win.qlevel_package    make windows's zip and installer, built twice: the same bytes; the zip's content
#   win.qlevel_installer  that installer under a Wine of its own: silent install, the exe runs, uninstall leaves nothing
set(WIN_BUILD_DIR ${CMAKE_BINARY_DIR}/win)
set(WIN_STATE_DIR ${CMAKE_BINARY_DIR}/wine)
set(WIN_TOOLS ${CMAKE_SOURCE_DIR}/tests/win)

# The cross builds make warnings errors when this build does, and are given
# the project version.
set(WIN_BUILD_ENV "QLEVEL_WERROR=${QLEVEL_WERROR};QLEVEL_VERSION=${PROJECT_VERSION}")
# Always run: the inner build knows what is out of date. Through the same
# script as win.host_flags, which keeps the host's flags out. The inner
# build is a make of its own: its own -j, not a share of this one's jobserver.
add_custom_target(win_build ALL
  COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MAKELEVEL ${WIN_BUILD_ENV}
          sh ${WIN_TOOLS}/cross_build.sh ${CMAKE_SOURCE_DIR} ${WIN_BUILD_DIR}
  COMMENT "Cross-building backend/ and qlevel.exe with MinGW-w64 into ${WIN_BUILD_DIR}"
  VERBATIM)

add_test(NAME win.portable_compile
  COMMAND sh ${WIN_TOOLS}/cross_build.sh ${CMAKE_SOURCE_DIR} ${WIN_BUILD_DIR} portable_compile)
set_tests_properties(win.portable_compile PROPERTIES TIMEOUT 900 ENVIRONMENT "${WIN_BUILD_ENV}")

# A package build exports the host's flags (dpkg-buildflags: LDFLAGS=-Wl,-z,relro,
# which MinGW's linker refuses, and the like): the cross build ignores them.
# Configured afresh each run: CMake takes the flags from the environment
# only into a new cache.
set(WIN_HOST_FLAGS_DIR ${CMAKE_BINARY_DIR}/win-host-flags)
add_test(NAME win.host_flags COMMAND sh -c "rm -rf \"$1\" && exec sh \"$2\" \"$3\" \"$1\" window_tool"
  host_flags ${WIN_HOST_FLAGS_DIR} ${WIN_TOOLS}/cross_build.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(win.host_flags PROPERTIES TIMEOUT 600 ENVIRONMENT
  "${WIN_BUILD_ENV};LDFLAGS=-Wl,-z,relro -Wl,-z,now;CFLAGS=-g -O2 -fcf-protection -fstack-clash-protection;CXXFLAGS=-g -O2 -fcf-protection;CPPFLAGS=-Wdate-time -D_FORTIFY_SOURCE=2")

add_test(NAME win.wine_start COMMAND sh ${WIN_TOOLS}/wine_env.sh start ${WIN_STATE_DIR})
set_tests_properties(win.wine_start PROPERTIES FIXTURES_SETUP win_wine TIMEOUT 300)
add_test(NAME win.wine_stop COMMAND sh ${WIN_TOOLS}/wine_env.sh stop ${WIN_STATE_DIR})
set_tests_properties(win.wine_stop PROPERTIES FIXTURES_CLEANUP win_wine TIMEOUT 120)

file(GLOB WIN_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/*_test.cpp)
foreach(src ${WIN_TESTS})
  get_filename_component(name ${src} NAME_WE)
  string(REGEX REPLACE "_test$" "" short ${name})
  add_test(NAME win.${short}
    COMMAND sh ${WIN_TOOLS}/wine_env.sh run ${WIN_STATE_DIR} ${WIN_BUILD_DIR}/${name}.exe)
  set_tests_properties(win.${short} PROPERTIES
    FIXTURES_REQUIRED win_wine TIMEOUT 120)
endforeach()
# Tests that send keys and clicks to the one Wine desktop must not overlap,
# nor may another test's windows come up meanwhile: input, focus and capture
# go to whichever window is in front. The backend's tests are short, so all
# of them take the lock.
foreach(src ${WIN_TESTS})
  get_filename_component(name ${src} NAME_WE)
  string(REGEX REPLACE "_test$" "" short ${name})
  set_tests_properties(win.${short} PROPERTIES RESOURCE_LOCK wine_input)
endforeach()

# What the Python tests of qlevel.exe read from the environment: the tree and
# version, both programs and the Windows tools, the shared Wine environment.
# WIN_BUILD_ENV too, for the package test's own cross builds.
set(WIN_TEST_ENV ${WIN_BUILD_ENV}
  "QLEVEL_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
  "QLEVEL=$<TARGET_FILE:qlevel>" "QLEVEL_TOOLS=${QLEVEL_TOOLS_DIR}"
  "QLEVEL_EXE=${WIN_BUILD_DIR}/qlevel.exe" "WINDOW_TOOL=${WIN_BUILD_DIR}/window_tool.exe"
  "CONSOLE_PARENT=${WIN_BUILD_DIR}/console_parent.exe"
  "WINE_ENV=${WIN_TOOLS}/wine_env.sh" "WINE_STATE=${WIN_STATE_DIR}"
  PYTHONDONTWRITEBYTECODE=1 ${SANITIZER_ENV})
# win_python_test(NAME [ARG...]): tests/win/qlevel_NAME_test.py ARG... as
# win.qlevel_NAME, in WIN_TEST_ENV.
function(win_python_test name)
  add_test(NAME win.qlevel_${name}
    COMMAND ${Python3_EXECUTABLE} ${WIN_TOOLS}/qlevel_${name}_test.py ${ARGN})
  set_tests_properties(win.qlevel_${name} PROPERTIES ENVIRONMENT "${WIN_TEST_ENV}")
endfunction()

# qlevel.exe's command line under Wine against the Linux binary.
win_python_test(cli)
set_tests_properties(win.qlevel_cli PROPERTIES FIXTURES_REQUIRED win_wine TIMEOUT 300)
win_python_test(pe ${WIN_BUILD_DIR}/qlevel.exe ${CMAKE_SOURCE_DIR} ${PROJECT_VERSION})
set_tests_properties(win.qlevel_pe PROPERTIES TIMEOUT 60)
# The window under Wine, driven by xdotool, against the Linux binary
# (buttons, double clicks, sampling), its pixels outside text, and its CSV
# log, its output files at Windows paths, and its window's size and state
# against the window system. They share the one Wine desktop and its pointer.
foreach(name gui pixels logging paths wm)
  win_python_test(${name})
  set_tests_properties(win.qlevel_${name} PROPERTIES
    FIXTURES_REQUIRED win_wine TIMEOUT 600 SKIP_RETURN_CODE 77 RESOURCE_LOCK wine_input)
endforeach()

# The release files of make windows, when NSIS is installed (make test installs
# it). The installer test has its own Wine prefix and display: it compares
# drive C: and the registry before and after, which no other test may touch.
find_program(QLEVEL_MAKENSIS makensis)
if(QLEVEL_MAKENSIS)
  set(WIN_PACKAGE_DIR ${CMAKE_BINARY_DIR}/win-package)
  win_python_test(package)
  set_tests_properties(win.qlevel_package PROPERTIES FIXTURES_SETUP win_package TIMEOUT 900
    SKIP_RETURN_CODE 77)
  win_python_test(installer)
  set_tests_properties(win.qlevel_installer PROPERTIES FIXTURES_REQUIRED win_package TIMEOUT 300
    SKIP_RETURN_CODE 77)
  set_property(TEST win.qlevel_package win.qlevel_installer APPEND
    PROPERTY ENVIRONMENT "PACKAGE_DIR=${WIN_PACKAGE_DIR}")
else()
  message(STATUS "Windows package tests not configured: makensis (package nsis) not found")
endif()

# Xlib against the backend, cell by cell.
include(${CMAKE_SOURCE_DIR}/cmake/diff.cmake)
