# Installation and release packages: a .deb on Linux, a .zip on Windows.
set(CMAKE_INSTALL_DOCDIR share/doc/vrk-tools CACHE PATH "Documentation directory")
include(GNUInstallDirs)

if(WIN32)
  # One folder: the programs, with a names.txt put beside them, and the README.
  install(TARGETS vrk vrkpack vrkunpack RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
else()
  install(TARGETS vrk vrkpack vrkunpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES man/vrk.1 man/vrkpack.1 man/vrkunpack.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES completion/vrk DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME vrk-tools)
set(CPACK_PACKAGE_VENDOR "vrk tools developers")
set(CPACK_PACKAGE_CONTACT "vrk tools developers <maintainers@vrk-tools.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "List, extract, create and check vrk archives (vrk, vrkpack, vrkunpack)")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PACKAGE_FILE_NAME vrk-tools-${PROJECT_VERSION}-windows-x86_64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # Dependencies are read off the programs themselves (dpkg-shlibdeps).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(VRK_HAVE_FUSE)
    # vrk links libfuse3 (a dependency found as above); unmounting, and
    # mounting without being root, take fusermount3.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fuse3)
  endif()
endif()
include(CPack)
