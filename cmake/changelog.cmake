# SPDX-License-Identifier: MIT
# The releases CHANGELOG.md lists, from its "## [version] - YYYY-MM-DD"
# headings, newest first (an "## [Unreleased]" heading has no date and is
# left out). Read at configure time for the AppStream metadata and by CPack
# for Debian's changelog.
#   changelog_releases(<file> <out>)  sets <out> to a list of version=date
function(changelog_releases changelog out)
  file(STRINGS ${changelog} lines REGEX "^## \\[")
  set(releases "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## \\[([0-9][^]]*)\\] - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])$")
      list(APPEND releases "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}")
    endif()
  endforeach()
  if(NOT releases)
    message(FATAL_ERROR "${changelog} has no \"## [version] - YYYY-MM-DD\" heading")
  endif()
  set(${out} ${releases} PARENT_SCOPE)
endfunction()
