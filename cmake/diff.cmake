# SPDX-License-Identifier: MIT
# The same drawing program through Xlib on Xvfb and through the backend under
# Wine, compared cell by cell (tests/diff/compare_cells.py holds the
# tolerances). Included by windows.cmake, whose build (win_build) and Wine fixture it uses.
#   diff.cells_x    draw_cells on a private Xvfb     -> <build>/diff/x.ppm
#   diff.cells_win  draw_cells.exe under Wine        -> <build>/diff/win.ppm
#   diff.cells      the comparison; the worst cell side by side in <build>/diff/worst.png
set(DIFF_DIR ${CMAKE_BINARY_DIR}/diff)
file(MAKE_DIRECTORY ${DIFF_DIR})

add_executable(draw_cells ${CMAKE_SOURCE_DIR}/tests/diff/draw_cells.cpp)
target_link_libraries(draw_cells PRIVATE x_open_retry moth)

add_test(NAME diff.cells_x COMMAND ${WITH_XVFB} $<TARGET_FILE:draw_cells> x.ppm
  WORKING_DIRECTORY ${DIFF_DIR})
set_tests_properties(diff.cells_x PROPERTIES FIXTURES_SETUP diff_x TIMEOUT 120
  ENVIRONMENT "${SANITIZER_ENV}")

# A relative output path: the executable sees the directory as its current one.
# Its window comes to the front of the one Wine desktop, so it takes the
# input lock of the tests whose windows expect the focus and events.
add_test(NAME diff.cells_win
  COMMAND sh ${WIN_TOOLS}/wine_env.sh run ${WIN_STATE_DIR} ${WIN_BUILD_DIR}/draw_cells.exe win.ppm
  WORKING_DIRECTORY ${DIFF_DIR})
set_tests_properties(diff.cells_win PROPERTIES FIXTURES_SETUP diff_win
  FIXTURES_REQUIRED win_wine TIMEOUT 120 RESOURCE_LOCK wine_input)

add_test(NAME diff.cells
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/diff/compare_cells.py x.ppm win.ppm
    --side-by-side worst.png
  WORKING_DIRECTORY ${DIFF_DIR})
set_tests_properties(diff.cells PROPERTIES FIXTURES_REQUIRED "diff_x;diff_win" TIMEOUT 120
  ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
