# SPDX-License-Identifier: MIT
# The releases CHANGELOG.md lists, from its "## [version] - YYYY-MM-DD"
# headings, newest first (an "## [Unreleased]" heading has no date and is
# left out). Read at configure time for the AppStream metadata and the man
# page's date.
#   changelog_releases(<file> <out>)  sets <out> to a list of version=date
#   changelog_release_date(<releases> <version> <out>)  sets <out> to the
#       date of that release; a version CHANGELOG.md does not date is an error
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

function(changelog_release_date releases version out)
  foreach(release IN LISTS releases)
    if(release MATCHES "^(.*)=(.*)$" AND CMAKE_MATCH_1 STREQUAL version)
      set(${out} ${CMAKE_MATCH_2} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "CHANGELOG.md has no \"## [${version}] - YYYY-MM-DD\" heading: "
          "a release is dated there once, and the build takes the date from it")
endfunction()
