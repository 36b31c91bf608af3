# SPDX-License-Identifier: MIT
# What `cmake --install` (and `make install`, and the Debian package) puts
# under CMAKE_INSTALL_PREFIX, all of it below the prefix:
#   bin/qlevel
#   share/man/man1/qlevel.1
#   share/applications/qlevel.desktop
#   share/metainfo/invalid.qlevel.qlevel.metainfo.xml   (AppStream)
#   share/icons/hicolor/{scalable,48x48}/apps/qlevel.{svg,png}
#   share/doc/qlevel/{README.md,LICENSE,CHANGELOG.md}
include(GNUInstallDirs)

set(QLEVEL_DATA_DIR ${CMAKE_SOURCE_DIR}/data)
configure_file(${QLEVEL_DATA_DIR}/qlevel.1.in ${CMAKE_BINARY_DIR}/qlevel.1 @ONLY)

# The AppStream id in reverse-DNS order, of the placeholder domain of the
# package's maintainer address (QLEVEL_PACKAGE_CONTACT below).
set(QLEVEL_APPSTREAM_ID invalid.qlevel.qlevel)
set(QLEVEL_METAINFO ${CMAKE_BINARY_DIR}/${QLEVEL_APPSTREAM_ID}.metainfo.xml)
include(${CMAKE_SOURCE_DIR}/cmake/changelog.cmake)
changelog_releases(${CMAKE_SOURCE_DIR}/CHANGELOG.md releases)
set(QLEVEL_RELEASES "")
foreach(release IN LISTS releases)
  string(REGEX REPLACE "^(.*)=(.*)$" "    <release version=\"\\1\" date=\"\\2\"/>" line ${release})
  list(APPEND QLEVEL_RELEASES "${line}")
endforeach()
list(JOIN QLEVEL_RELEASES "\n" QLEVEL_RELEASES)
configure_file(${QLEVEL_DATA_DIR}/qlevel.metainfo.xml.in ${QLEVEL_METAINFO} @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md)

install(TARGETS qlevel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/qlevel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QLEVEL_DATA_DIR}/qlevel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QLEVEL_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${QLEVEL_DATA_DIR}/qlevel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${QLEVEL_DATA_DIR}/qlevel.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
              ${CMAKE_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# cpack -G DEB -> qlevel_<version>_<arch>.deb, installing below /usr; the
# dependencies are read from the binary by dpkg-shlibdeps. deb_layout.cmake
# gives the package Debian's compressed man page and changelog and its
# copyright file.
set(CPACK_PACKAGE_NAME qlevel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the qlevel authors")
# The package needs a maintainer as "name <address>" and the project has no
# mail address: .invalid is reserved (RFC 2606) and can never deliver, so the
# placeholder reaches no stranger. A packager sets their own with
# -DQLEVEL_PACKAGE_CONTACT="Name <address>".
set(QLEVEL_PACKAGE_CONTACT "qlevel authors <qlevel@qlevel.invalid>"
    CACHE STRING "Maintainer of the Debian package, as: name <address>")
set(CPACK_PACKAGE_CONTACT ${QLEVEL_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop monitor of block-device I/O queue depth")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/deb_layout.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The synopsis is the summary above; these two lines are the extended part.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Shows once a second, per disk, the requests in flight and the average queue\n\
depth over the interval, read from /proc/diskstats, in a small X11 window.")
include(CPack)
