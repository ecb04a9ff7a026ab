# `make install`: bramwick and nuv-run in PREFIX/bin, the runtime and its extensions in
# PREFIX/lib/bramwick (where an installed runtime looks for them), the library application in
# PREFIX/share/bramwick/apps, the manual page and the bash completion.
include(GNUInstallDirs)
set(NUV_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/bramwick)

foreach(program bramwick nuv-run)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/../${NUV_INSTALL_LIBDIR}")
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
foreach(library nuv Strandel NuvBrowser nuvbrowserengine)
  if(TARGET ${library})
    set_target_properties(${library} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${library} LIBRARY DESTINATION ${NUV_INSTALL_LIBDIR})
  endif()
endforeach()
# The page extension goes where the web engine part looks for it: a folder beside that library.
if(TARGET NuvBrowserPage)
  install(TARGETS NuvBrowserPage LIBRARY DESTINATION ${NUV_INSTALL_LIBDIR}/NuvBrowser-page)
endif()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/apps/library DESTINATION ${CMAKE_INSTALL_DATADIR}/bramwick/apps)
install(FILES ${CMAKE_SOURCE_DIR}/launcher/bramwick.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/launcher/bramwick.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME bramwick)
