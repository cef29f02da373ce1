# The Debian package, retrace_VERSION_ARCH.deb, made by CPack from the install rules
# (./scripts/package.sh). Its dependencies are those of the libraries the program really links
# (dpkg-shlibdeps); the forge's fonts are needed only to build.
set(RETRACE_PACKAGE_MAINTAINER "Retrace maintainers <retrace@example.org>"
    CACHE STRING "the package's Maintainer field")

# Debian wants a changelog beside the copyright; dated by the commit, so that rebuilding the same
# commit gives the same file.
execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%aD
                OUTPUT_VARIABLE RETRACE_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT RETRACE_CHANGELOG_DATE)
  string(TIMESTAMP RETRACE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
set(RETRACE_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${RETRACE_CHANGELOG_GZ}
                   COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/packaging/changelog
                   DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${RETRACE_CHANGELOG_GZ})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME retrace)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${RETRACE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${RETRACE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "1990s PC demo show, played on an emulated PC
Retrace plays a classic 1990s PC demo show: a set-up screen, then twelve
visual parts timed to one piece of tracker music (3 min 40 s) played on a
GF1 wavetable card. The show runs on a deterministic software model of the
PC it was made for (VGA, GF1, timer, keyboard, DOS and BIOS). It plays in a
window with sound, or renders to video, pictures and sound files faster
than real time.")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)
include(CPack)
