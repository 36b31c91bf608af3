# SPDX-License-Identifier: MIT
# CPack runs this on its staging tree after the install and before it packs
# the files. For the Debian package it turns the plain install into the
# layout Debian policy asks for (what debhelper would do):
#   man1/qlevel.1             -> man1/qlevel.1.gz              (gzip -9n)
#   doc/qlevel/CHANGELOG.md   -> doc/qlevel/changelog.gz       (gzip -9n)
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

deb_gzip(${root}/share/man/man1/qlevel.1 ${root}/share/man/man1/qlevel.1.gz)
deb_gzip(${doc}/CHANGELOG.md ${doc}/changelog.gz)
deb_gzip(${doc}/README.md ${doc}/README.md.gz)
deb_copyright(${doc}/LICENSE ${doc}/copyright)
file(REMOVE ${doc}/LICENSE)
