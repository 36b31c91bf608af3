# SPDX-License-Identifier: MIT
# What `cmake --install` (and `make install`, and the Debian and RPM
# packages) puts under CMAKE_INSTALL_PREFIX, all of it below the prefix:
#   bin/qlevel
#   share/man/man1/qlevel.1
#   share/applications/qlevel.desktop
#   share/metainfo/invalid.qlevel.qlevel.metainfo.xml   (AppStream)
#   share/icons/hicolor/{scalable,48x48}/apps/qlevel.{svg,png}
#   share/doc/qlevel/{README.md,LICENSE,CHANGELOG.md}
include(GNUInstallDirs)

set(QLEVEL_DATA_DIR ${CMAKE_SOURCE_DIR}/data)
include(${CMAKE_SOURCE_DIR}/cmake/changelog.cmake)
changelog_releases(${CMAKE_SOURCE_DIR}/CHANGELOG.md releases)
# The man page carries the date CHANGELOG.md gives this version's release.
changelog_release_date("${releases}" ${PROJECT_VERSION} QLEVEL_RELEASE_DATE)
configure_file(${QLEVEL_DATA_DIR}/qlevel.1.in ${CMAKE_BINARY_DIR}/qlevel.1 @ONLY)

# The AppStream id in reverse-DNS order, of the placeholder domain of the
# packages' maintainer address (debian/control).
set(QLEVEL_APPSTREAM_ID invalid.qlevel.qlevel)
set(QLEVEL_METAINFO ${CMAKE_BINARY_DIR}/${QLEVEL_APPSTREAM_ID}.metainfo.xml)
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
