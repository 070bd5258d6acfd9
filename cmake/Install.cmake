# `cmake --install <build> [--prefix <folder>]`: the program and its result viewer in bin/ (the
# program finds the viewer beside itself and its resources in ../share/quillmot), a launcher
# entry and the icon in the hicolor theme. The launcher entry names the binary by its installed
# path, so it starts from a prefix that is not on the PATH too.
include(GNUInstallDirs)
install(TARGETS quillmot quillmot-result-viewer RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# The launcher entry and the icons go to their own places below.
install(DIRECTORY "${QUILLMOT_RESOURCE_DIR}/" DESTINATION "${CMAKE_INSTALL_DATADIR}/quillmot"
  PATTERN "desktop" EXCLUDE)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/resources/desktop/hicolor" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons")
# The prefix is known only when installing (--prefix), so the entry is written then: installed
# from its template (which puts it in the install manifest), then given the program's path in
# place. Nothing is written to the build folder, which `sudo cmake --install` would leave to root.
install(CODE "
  set(entry_folder \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
  file(INSTALL DESTINATION \"\${entry_folder}\" TYPE FILE RENAME org.quillmot.Quillmot.desktop
    FILES \"${PROJECT_SOURCE_DIR}/resources/desktop/org.quillmot.Quillmot.desktop.in\")
  set(entry \"\$ENV{DESTDIR}\${entry_folder}/org.quillmot.Quillmot.desktop\")
  file(READ \"\${entry}\" text)
  string(REPLACE \"@QUILLMOT_INSTALLED_BINARY@\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quillmot\" text \"\${text}\")
  file(WRITE \"\${entry}\" \"\${text}\")
")
