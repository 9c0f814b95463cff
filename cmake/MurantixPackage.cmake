# The Debian package (cpack -G DEB, as tools/make-deb runs it): everything
# `cmake --install` puts in place, under /usr. Library dependencies come from
# dpkg-shlibdeps; the archivers and lrzsz the shipped tools drive are
# recommended, since the door runs without them (with fewer transfers).
set(MURANTIX_PACKAGE_DEFAULT_CONTACT "Murantix maintainers <maintainers@murantix.org>")
set(MURANTIX_PACKAGE_CONTACT "${MURANTIX_PACKAGE_DEFAULT_CONTACT}" CACHE STRING "Maintainer named in the Debian package")
# A build tree configured before kept an address on localhost, which no
# package may carry.
if(MURANTIX_PACKAGE_CONTACT MATCHES "@localhost>?$")
  set(MURANTIX_PACKAGE_CONTACT "${MURANTIX_PACKAGE_DEFAULT_CONTACT}" CACHE STRING "Maintainer named in the Debian package"
      FORCE)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME murantix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${MURANTIX_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ANSI and RIP art gallery door for BBS callers")
# Control-file lines stay under 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Murantix is a BBS door: callers page through a catalogue of ANSI and RIP"
       "art, tag pieces, view them, download them archived over ZMODEM and upload"
       "new art. It reads the usual drop files (DOOR.SYS, DOOR32.SYS, DORINFO1.DEF,"
       "CHAIN.TXT, SFDOORS.DAT, CALLINFO.BBS) and talks to the caller on standard"
       "input and output, an inherited telnet socket, a TCP stream or a serial"
       "line. murantix-setup makes a working gallery from the sample one shipped"
       "in /usr/share/murantix.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The staged tree is finished as Debian wants it (cmake/MurantixDebStage.cmake):
# binaries stripped of debugging data and unneeded sections, man pages and
# the changelog compressed.
set(CPACK_STRIP_FILES FALSE)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/MurantixDebStage.cmake)
set(CPACK_MURANTIX_CHANGELOG ${PROJECT_SOURCE_DIR}/cmake/changelog.Debian)
set(CPACK_MURANTIX_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_MURANTIX_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_MURANTIX_BINDIR ${CMAKE_INSTALL_BINDIR})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "lrzsz, zip, unzip, arj")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "lhasa")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
