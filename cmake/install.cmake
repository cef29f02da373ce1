# What `cmake --install` puts where. The Debian package (cmake/package.cmake) is made from the
# same rules. The program finds its data relative to its own folder, so the tree can be copied.
install(TARGETS retrace RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${RETRACE_DATA_DIR}/FILELINK.LNK DESTINATION ${CMAKE_INSTALL_DATADIR}/retrace)
install(FILES ${RETRACE_MAN_PAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${RETRACE_BASH_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME retrace)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/retrace.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${RETRACE_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${RETRACE_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR})
