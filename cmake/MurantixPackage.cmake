# The Debian package (cpack -G DEB, as tools/make-deb runs it): everything
# `cmake --install` puts in place, under /usr. Library dependencies come from
# dpkg-shlibdeps; the archivers and lrzsz the shipped tools drive are
# recommended, since the door runs without them (with fewer transfers).
set(MURANTIX_PACKAGE_CONTACT "Murantix maintainers <murantix@localhost>"
    CACHE STRING "Maintainer named in the Debian package")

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
set(CPACK_STRIP_FILES TRUE)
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
