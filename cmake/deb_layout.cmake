# SPDX-License-Identifier: MIT
# CPack runs this on its staging tree after the install and before it packs
# the files. For the Debian package it turns the plain install into the
# layout Debian policy asks for (what debhelper would do):
#   man1/qlevel.1             -> man1/qlevel.1.gz              (gzip -9n)
#   doc/qlevel/CHANGELOG.md   -> doc/qlevel/CHANGELOG.md.gz    (gzip -9n)
#   (made from CHANGELOG.md)  -> doc/qlevel/changelog.gz       (Debian's format, gzip -9n)
#   doc/qlevel/README.md      -> doc/qlevel/README.md.gz       (over 4 KiB)
#   doc/qlevel/LICENSE        -> doc/qlevel/copyright          (machine-readable)
# `cmake --install` and the other generators keep the plain files.
# gzip -n stores neither name nor time, so the same input packs the same.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/share/doc/${CPACK_PACKAGE_NAME})

function(deb_gzip from to)
  execute_process(COMMAND gzip -9nc ${from} OUTPUT_FILE ${to} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${from}: ${status}")
  endif()
  file(REMOVE ${from})
endfunction()

# The copyright file in the Debian machine-readable format, from LICENSE:
# its "Copyright (c)" line names the holders, the text after it is the
# licence, indented one space with " ." for an empty line.
function(deb_copyright license out)
  file(STRINGS ${license} lines)
  set(holders "")
  set(text "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^Copyright \\(c\\) (.+)$")
      set(holders ${CMAKE_MATCH_1})
    elseif(holders AND line STREQUAL "")
      string(APPEND text " .\n")
    elseif(holders)
      string(APPEND text " ${line}\n")
    endif()
  endforeach()
  if(NOT holders)
    message(FATAL_ERROR "${license} has no \"Copyright (c)\" line")
  endif()
  string(REGEX REPLACE "^ \\.\n" "" text "${text}")
  file(WRITE ${out}
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: ${CPACK_PACKAGE_NAME}\n"
       "\n"
       "Files: *\n"
       "Copyright: ${holders}\n"
       "License: MIT\n"
       "${text}")
endfunction()

# Debian's changelog format, one entry a release of the project's changelog,
# pointing at that changelog for the changes themselves: Debian's tools read
# the version and date from it.
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)
function(deb_changelog changelog out)
  changelog_releases(${changelog} releases)
  set(text "")
  foreach(release IN LISTS releases)
    string(REPLACE "=" ";" release ${release})
    list(GET release 0 version)
    list(GET release 1 day)
    execute_process(COMMAND date -u -R -d ${day} OUTPUT_VARIABLE date
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "date -R -d ${day}: ${status}")
    endif()
    if(NOT text STREQUAL "")
      string(APPEND text "\n")
    endif()
    string(APPEND text
           "${CPACK_PACKAGE_NAME} (${version}) unstable; urgency=medium\n\n"
           "  * Release ${version}; its changes are listed in CHANGELOG.md.gz.\n\n"
           " -- ${CPACK_PACKAGE_CONTACT}  ${date}\n")
  endforeach()
  file(WRITE ${out} "${text}")
endfunction()

deb_gzip(${root}/share/man/man1/qlevel.1 ${root}/share/man/man1/qlevel.1.gz)
deb_changelog(${doc}/CHANGELOG.md ${doc}/changelog)
deb_gzip(${doc}/changelog ${doc}/changelog.gz)
deb_gzip(${doc}/CHANGELOG.md ${doc}/CHANGELOG.md.gz)
deb_gzip(${doc}/README.md ${doc}/README.md.gz)
deb_copyright(${doc}/LICENSE ${doc}/copyright)
file(REMOVE ${doc}/LICENSE)
