# SPDX-License-Identifier: MIT
# Tests and benchmarks are found by name:
#   tests/unit/<name>_test.cpp  -> GoogleTest executable, run under a private Xvfb as unit.<name>
#   tests/e2e/<name>_test.py    -> end-to-end test of the real binary as e2e.<name>
#   bench/<name>_bench.cpp      -> Google Benchmark executable (built, not run by CTest)
#   tests/fuzz/<name>_fuzz.cpp  -> libFuzzer target run briefly as fuzz.<name> (cmake/fuzz.cmake)
# and checks of the tree itself:
#   licence.spdx     every source file starts with its SPDX licence line
#   licence.build_folders  that check in trees with build folders of any name
#   package.install  a fresh -DBUILD_TESTING=OFF build (no GoogleTest) installed into a DESTDIR
#   package.make     a fresh clone: make deb (nocheck; the package's fields, files,
#                    lintian, dpkg -i/-r in a scratch root), make install; make uninstall
#   package.dist     make dist: reproducible tarball of the commit; rpmbuild -tb and rpmlint
#   package.install_deps  cmake/install_deps.sh with QLEVEL_NO_INSTALL=1 runs no apt-get
#   package.versions the version and release date agree across CHANGELOG.md,
#                    debian/changelog and the man page; debian/copyright is LICENSE
#   package.debian   (label slow: make release-check) dpkg-buildpackage twice from fresh
#                    clones: tests green, lintian, byte-identical .debs
#   package.hardening  the built binary read back with readelf (BIND_NOW, PIE, ...)
#   package.metainfo   the AppStream metadata validated, against the desktop entry and CHANGELOG
# The tests labelled package_build build the Debian package themselves: its
# own build (debian/rules) leaves them out.
find_package(GTest REQUIRED)
find_package(benchmark QUIET)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(WITH_XVFB ${CMAKE_SOURCE_DIR}/tests/tools/with_xvfb.sh)
set(SANITIZER_ENV "")
if(QLEVEL_SANITIZE)
  set(SANITIZER_ENV "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()
if(QLEVEL_TSAN)
  # The first race ends the process with status 66, which every test checks.
  set(SANITIZER_ENV "TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1")
endif()

add_library(x_open_retry STATIC ${CMAKE_SOURCE_DIR}/tests/tools/x_open_retry.c)
target_link_libraries(x_open_retry PUBLIC ${X11_X11_LIB})
target_link_options(x_open_retry INTERFACE -Wl,--wrap=XOpenDisplay)

file(GLOB UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*_test.cpp)
foreach(src ${UNIT_TESTS})
  get_filename_component(name ${src} NAME_WE)
  string(REGEX REPLACE "_test$" "" short ${name})
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main x_open_retry moth)
  target_compile_definitions(${name} PRIVATE QLEVEL_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
  add_test(NAME unit.${short} COMMAND ${WITH_XVFB} $<TARGET_FILE:${name}>)
  set_tests_properties(unit.${short} PROPERTIES TIMEOUT 300
    ENVIRONMENT "QLEVEL_SOURCE_DIR=${CMAKE_SOURCE_DIR};${SANITIZER_ENV}")
endforeach()

file(GLOB E2E_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/*_test.py)
foreach(src ${E2E_TESTS})
  get_filename_component(name ${src} NAME_WE)
  string(REGEX REPLACE "_test$" "" short ${name})
  add_test(NAME e2e.${short} COMMAND ${Python3_EXECUTABLE} ${src})
  set_tests_properties(e2e.${short} PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77
    ENVIRONMENT "QLEVEL=$<TARGET_FILE:qlevel>;QLEVEL_TOOLS=${QLEVEL_TOOLS_DIR};QLEVEL_SOURCE_DIR=${CMAKE_SOURCE_DIR};PYTHONDONTWRITEBYTECODE=1;${SANITIZER_ENV}")
endforeach()

if(benchmark_FOUND)
  file(GLOB BENCHES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*_bench.cpp)
  foreach(src ${BENCHES})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE benchmark::benchmark benchmark::benchmark_main x_open_retry moth)
  endforeach()
endif()

# The tests of the service thread and of the threads of the program itself:
# the ThreadSanitizer build (make test) builds the target tsan_tests and runs
# these with ctest -L threads.
set(THREAD_UNIT_TESTS common csv screenshot frame)
set(THREAD_E2E_TESTS threads screenshot_own_pixels)
set(THREAD_TARGETS "")
foreach(short ${THREAD_UNIT_TESTS})
  set_tests_properties(unit.${short} PROPERTIES LABELS threads)
  list(APPEND THREAD_TARGETS ${short}_test)
endforeach()
foreach(short ${THREAD_E2E_TESTS})
  set_tests_properties(e2e.${short} PROPERTIES LABELS threads)
endforeach()
list(APPEND THREAD_TARGETS qlevel wm_delete cover_window)
add_custom_target(tsan_tests DEPENDS ${THREAD_TARGETS})

# The fuzz targets carry their own sanitizers: built once, in the plain build.
if(NOT QLEVEL_SANITIZE AND NOT QLEVEL_TSAN)
  include(${CMAKE_SOURCE_DIR}/cmake/fuzz.cmake)
endif()

add_test(NAME licence.spdx COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/check_spdx.sh ${CMAKE_SOURCE_DIR})
add_test(NAME licence.build_folders COMMAND ${Python3_EXECUTABLE}
  ${CMAKE_SOURCE_DIR}/tests/package/build_folders_test.py ${CMAKE_SOURCE_DIR})
set_tests_properties(licence.build_folders PROPERTIES ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")

# The packaging does not depend on the sanitizers: checked in the plain build only.
if(NOT QLEVEL_SANITIZE AND NOT QLEVEL_TSAN)
  add_test(NAME package.install COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/package/install_test.py)
  set_tests_properties(package.install PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77
    ENVIRONMENT "QLEVEL_SOURCE_DIR=${CMAKE_SOURCE_DIR};PACKAGE_BUILD_DIR=${CMAKE_BINARY_DIR}/package-test;CMAKE=${CMAKE_COMMAND};PROJECT_VERSION=${PROJECT_VERSION};PYTHONDONTWRITEBYTECODE=1")
  add_test(NAME package.make COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/package/make_test.py)
  set_tests_properties(package.make PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77 LABELS package_build
    ENVIRONMENT "QLEVEL_SOURCE_DIR=${CMAKE_SOURCE_DIR};PACKAGE_BUILD_DIR=${CMAKE_BINARY_DIR}/make-test;PROJECT_VERSION=${PROJECT_VERSION};PYTHONDONTWRITEBYTECODE=1")
  add_test(NAME package.dist COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/package/dist_test.py)
  set_tests_properties(package.dist PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77
    ENVIRONMENT "QLEVEL_SOURCE_DIR=${CMAKE_SOURCE_DIR};PACKAGE_BUILD_DIR=${CMAKE_BINARY_DIR}/dist-test;PROJECT_VERSION=${PROJECT_VERSION};PYTHONDONTWRITEBYTECODE=1")
  add_test(NAME package.install_deps COMMAND ${Python3_EXECUTABLE}
    ${CMAKE_SOURCE_DIR}/tests/package/install_deps_test.py ${CMAKE_SOURCE_DIR})
  set_tests_properties(package.install_deps PROPERTIES ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
  add_test(NAME package.versions COMMAND ${Python3_EXECUTABLE}
    ${CMAKE_SOURCE_DIR}/tests/package/versions_test.py ${PROJECT_VERSION}
    ${CMAKE_BINARY_DIR}/qlevel.1 ${CMAKE_SOURCE_DIR})
  set_tests_properties(package.versions PROPERTIES ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
  add_test(NAME package.debian COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/package/debian_test.py)
  set_tests_properties(package.debian PROPERTIES TIMEOUT 5400 SKIP_RETURN_CODE 77
    LABELS "slow;package_build" RUN_SERIAL ON
    ENVIRONMENT "QLEVEL_SOURCE_DIR=${CMAKE_SOURCE_DIR};PACKAGE_BUILD_DIR=${CMAKE_BINARY_DIR}/debian-test;PYTHONDONTWRITEBYTECODE=1")
  add_test(NAME package.metainfo COMMAND ${Python3_EXECUTABLE}
    ${CMAKE_SOURCE_DIR}/tests/package/metainfo_test.py ${QLEVEL_METAINFO} ${CMAKE_SOURCE_DIR})
  set_tests_properties(package.metainfo PROPERTIES SKIP_RETURN_CODE 77)
  if(QLEVEL_HARDENED)
    add_test(NAME package.hardening COMMAND ${Python3_EXECUTABLE}
      ${CMAKE_SOURCE_DIR}/tests/package/hardening_test.py $<TARGET_FILE:qlevel>)
  endif()
endif()
