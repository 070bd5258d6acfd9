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
# The prefix is known only when installing (--prefix), so the entry is written then.
set(quillmot_desktop_entry "${PROJECT_BINARY_DIR}/install/org.quillmot.Quillmot.desktop")
install(CODE "
  set(QUILLMOT_INSTALLED_BINARY \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quillmot\")
  configure_file(\"${PROJECT_SOURCE_DIR}/resources/desktop/org.quillmot.Quillmot.desktop.in\"
    \"${quillmot_desktop_entry}\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\" TYPE FILE
    FILES \"${quillmot_desktop_entry}\")
")
