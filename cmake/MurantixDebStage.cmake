# Run by CPack on the staged tree of the Debian package, before it is packed:
# strips the binaries of debugging data and of the .comment and .note
# sections, compresses the man pages, and adds the compressed Debian
# changelog. gzip -n keeps names and times out, so the package is the same
# from one build to the next.
set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${stage}/${CPACK_MURANTIX_BINDIR}")
  message(FATAL_ERROR "no staged tree at ${stage}")
endif()

function(murantix_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed: ${result}")
  endif()
endfunction()

foreach(program murantix murantix-catalogue)
  murantix_run(strip --strip-unneeded --remove-section=.comment --remove-section=.note
               "${stage}/${CPACK_MURANTIX_BINDIR}/${program}")
endforeach()

file(GLOB pages "${stage}/${CPACK_MURANTIX_MANDIR}/man1/*.1")
foreach(page ${pages})
  murantix_run(gzip -9nf "${page}")
endforeach()

file(COPY_FILE "${CPACK_MURANTIX_CHANGELOG}" "${stage}/${CPACK_MURANTIX_DOCDIR}/changelog.Debian")
murantix_run(gzip -9nf "${stage}/${CPACK_MURANTIX_DOCDIR}/changelog.Debian")

# The package is built outside the Debian archive, so its first changelog
# entry has no "intent to package" bug to close.
file(WRITE "${stage}/share/lintian/overrides/murantix"
     "# Built outside the Debian archive: no intent-to-package bug to close.\n"
     "murantix: initial-upload-closes-no-bugs\n")
