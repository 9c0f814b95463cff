# What `cmake --install` puts where (the program itself is installed by
# app/CMakeLists.txt). Paths are relative to the prefix, so
# `cmake --install build --prefix P` and the Debian package share one layout.

# The archiver wrappers, their shared part and the protocol script: the
# sample configuration's @TOOLS@ directory.
install(PROGRAMS scripts/pkzip scripts/pkunzip scripts/arj scripts/lha scripts/zoo scripts/mx-protocol
                 scripts/mx-protocol-escaped DESTINATION ${MURANTIX_INSTALL_TOOLSDIR})
install(FILES scripts/mx-archive.sh DESTINATION ${MURANTIX_INSTALL_TOOLSDIR})

# The sample gallery: configuration, screen files, catalogue and art.
install(DIRECTORY demo/ DESTINATION ${MURANTIX_INSTALL_GALLERYDIR})

install(FILES README.md docs/bbs-setup.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The licence as a machine-readable copyright file.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE MURANTIX_LICENSE_TEXT)
string(REGEX REPLACE "\n+$" "" MURANTIX_LICENSE_TEXT "${MURANTIX_LICENSE_TEXT}")
string(REGEX REPLACE "\n\n" "\n.\n" MURANTIX_LICENSE_TEXT "${MURANTIX_LICENSE_TEXT}")
string(REGEX REPLACE "\n" "\n " MURANTIX_LICENSE_TEXT "${MURANTIX_LICENSE_TEXT}")
string(REGEX MATCH "Copyright \\(c\\) [^\n]*" MURANTIX_COPYRIGHT_LINE "${MURANTIX_LICENSE_TEXT}")
string(REPLACE "Copyright (c) " "" MURANTIX_COPYRIGHT_LINE "${MURANTIX_COPYRIGHT_LINE}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(WRITE ${PROJECT_BINARY_DIR}/install/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: murantix\n\n"
     "Files: *\n"
     "Copyright: ${MURANTIX_COPYRIGHT_LINE}\n"
     "License: Expat\n"
     " ${MURANTIX_LICENSE_TEXT}\n")
install(FILES ${PROJECT_BINARY_DIR}/install/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Every man page in docs/, whoever wrote it. The pages name the installed
# files as under /usr; at install time those paths become the ones under the
# prefix the files go to. Each install writes them in a folder of its own, so
# installs and packagings of one tree may run at once.
file(GLOB MURANTIX_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.1)
foreach(page ${MURANTIX_MAN_PAGES})
  get_filename_component(page_name ${page} NAME)
  install(CODE "
    string(MD5 run \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(page_dir \"${PROJECT_BINARY_DIR}/install/man1/\${run}\")
    file(READ \"${page}\" text)
    string(REPLACE \"/usr/share/doc/murantix\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\" text \"\${text}\")
    string(REPLACE \"/usr/share/murantix\" \"\${CMAKE_INSTALL_PREFIX}/${MURANTIX_INSTALL_GALLERYDIR}\" text \"\${text}\")
    string(REPLACE \"/usr/libexec/murantix\" \"\${CMAKE_INSTALL_PREFIX}/${MURANTIX_INSTALL_TOOLSDIR}\" text \"\${text}\")
    file(WRITE \"\${page_dir}/${page_name}\" \"\${text}\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\" TYPE FILE
         FILES \"\${page_dir}/${page_name}\")
    file(REMOVE_RECURSE \"\${page_dir}\")
  ")
endforeach()

# murantix-setup finds the sample gallery, the tools and the program from its
# own place. In the source tree they are demo/, scripts/ and build/; the
# installed copy gets those three lines rewritten to the install layout.
function(murantix_path_from_bindir out dir)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${dir}")
    # An absolute directory cannot follow a --prefix given at install time.
    if(IS_ABSOLUTE "${dir}")
      set(${out} "${dir}" PARENT_SCOPE)
    else()
      set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
    endif()
    return()
  endif()
  file(RELATIVE_PATH relative "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${dir}")
  if(relative STREQUAL "")
    set(${out} "$here" PARENT_SCOPE)
  else()
    set(${out} "$here/${relative}" PARENT_SCOPE)
  endif()
endfunction()

function(murantix_rewrite_line text_var old new)
  string(FIND "${${text_var}}" "${old}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "scripts/murantix-setup no longer holds the line ${old}")
  endif()
  string(REPLACE "${old}\n" "${new}\n" text "${${text_var}}")
  set(${text_var} "${text}" PARENT_SCOPE)
endfunction()

set(MURANTIX_SETUP_SOURCE ${PROJECT_SOURCE_DIR}/scripts/murantix-setup)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MURANTIX_SETUP_SOURCE})
file(READ ${MURANTIX_SETUP_SOURCE} MURANTIX_SETUP_TEXT)
murantix_path_from_bindir(MURANTIX_SETUP_GALLERY ${MURANTIX_INSTALL_GALLERYDIR})
murantix_path_from_bindir(MURANTIX_SETUP_TOOLS ${MURANTIX_INSTALL_TOOLSDIR})
murantix_path_from_bindir(MURANTIX_SETUP_PROGRAM ${CMAKE_INSTALL_BINDIR}/murantix)
murantix_rewrite_line(MURANTIX_SETUP_TEXT [[gallery_source="$here/../demo"]]
                      "gallery_source=\"${MURANTIX_SETUP_GALLERY}\"")
murantix_rewrite_line(MURANTIX_SETUP_TEXT [[tools_source="$here"]] "tools_source=\"${MURANTIX_SETUP_TOOLS}\"")
murantix_rewrite_line(MURANTIX_SETUP_TEXT [[program="$here/../build/murantix"]]
                      "program=\"${MURANTIX_SETUP_PROGRAM}\"")
set(MURANTIX_SETUP_INSTALLED ${PROJECT_BINARY_DIR}/install/murantix-setup)
file(WRITE ${MURANTIX_SETUP_INSTALLED} "${MURANTIX_SETUP_TEXT}")
install(PROGRAMS ${MURANTIX_SETUP_INSTALLED} DESTINATION ${CMAKE_INSTALL_BINDIR})
