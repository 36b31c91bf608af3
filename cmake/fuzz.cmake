# SPDX-License-Identifier: MIT
# libFuzzer targets, built with clang whatever compiler builds the rest:
#   tests/fuzz/<name>_fuzz.cpp -> <build>/fuzz/<name>_fuzz, with AddressSanitizer
#   and UndefinedBehaviorSanitizer; CTest runs each as fuzz.<name> for
#   QLEVEL_FUZZ_SECONDS from its seed corpus tests/fuzz/corpus/<name>/.
# New inputs go to <build>/fuzz/<name>-corpus, crashes to <build>/fuzz/<name>-crash-*.
# Longer runs: `make fuzz` (FUZZ_SECONDS=600 by default).
find_program(QLEVEL_CLANGXX NAMES clang++ clang++-14)
if(NOT QLEVEL_CLANGXX)
  message(STATUS "clang++ not found: no fuzz targets")
  return()
endif()

set(QLEVEL_FUZZ_SECONDS 20 CACHE STRING "How long CTest runs each fuzz target")
set(FUZZ_DIR ${CMAKE_BINARY_DIR}/fuzz)
set(FUZZ_FLAGS -std=c++${CMAKE_CXX_STANDARD} -g -O1 ${QLEVEL_WARNINGS} -fsanitize=fuzzer,address,undefined
    -fno-sanitize-recover=undefined -fno-omit-frame-pointer
    -DQLEVEL_VERSION="${QLEVEL_VERSION}")
# Only the PNG target decodes with zlib; the program never links it.
set(FUZZ_LIBS_png -lz)

file(GLOB FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp)
set(FUZZ_BINARIES "")
foreach(src ${FUZZ_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" short ${name})
  set(bin ${FUZZ_DIR}/${name})
  add_custom_command(OUTPUT ${bin}
    COMMAND ${QLEVEL_CLANGXX} ${FUZZ_FLAGS} -I${CMAKE_SOURCE_DIR} -MD -MF ${bin}.d
            ${src} -o ${bin} ${FUZZ_LIBS_${short}} ${X11_X11_LIB} -pthread
    DEPFILE ${bin}.d
    DEPENDS ${src}
    COMMENT "Building fuzz target ${name} with clang")
  list(APPEND FUZZ_BINARIES ${bin})
  file(MAKE_DIRECTORY ${FUZZ_DIR}/${short}-corpus)
  add_test(NAME fuzz.${short}
    COMMAND ${bin} -max_total_time=${QLEVEL_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
            -print_final_stats=1 -artifact_prefix=${FUZZ_DIR}/${short}-
            ${FUZZ_DIR}/${short}-corpus ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${short})
  set_tests_properties(fuzz.${short} PROPERTIES TIMEOUT 300)
endforeach()
add_custom_target(fuzz_targets ALL DEPENDS ${FUZZ_BINARIES})
