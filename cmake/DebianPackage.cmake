# The Debian package that `cpack -G DEB` makes from the install rules: the command and the window
# program, the command-line tools, the starter phrase files, the translations, the manual pages,
# the menu entry, the metainfo, the icons, and the copyright file and changelog Debian asks for.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelv-chatora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Zelv Chatora project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chat in Russian with a companion who learns your phrases")
# One string with its own line breaks: a CMake list would come out with ";" between its parts.
# CPack puts the summary before it as the synopsis line.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Zelv Chatora is a small chat companion in Russian. Pick one of three drawn\n"
    "companions; she greets you and answers every phrase you type with the phrase\n"
    "she knows that shares the most words with it, and she learns every new phrase\n"
    "into her own plain-text phrase file.\n"
    ".\n"
    "The command zelv-phrases shows and changes what she knows; zelv-talk is the\n"
    "same conversation in a terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Zelv Chatora project <maintainers@zelv-chatora.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Debian ships binaries stripped, their debugging symbols apart.
set(CPACK_STRIP_FILES ON)
# The libraries the binaries link come from dpkg-shlibdeps; what the programs read at run time
# without linking it, dpkg-shlibdeps cannot see: Qt's Russian texts, the two font families the
# windows are drawn in, and gettext.sh, which translates the command's own words.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-translations-l10n, fonts-liberation, fonts-dejavu-core, gettext-base")

# The copyright file and the changelog, compressed as Debian wants it, in the package's doc folder.
set(ZELV_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/zelv-chatora)
set(ZELV_CHANGELOG ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${ZELV_CHANGELOG}
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/cmake/debian/changelog > ${ZELV_CHANGELOG}
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog)
add_custom_target(changelog ALL DEPENDS ${ZELV_CHANGELOG})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${ZELV_CHANGELOG}
    DESTINATION ${ZELV_DOC_DIR})

include(CPack)
