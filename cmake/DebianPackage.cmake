# The Debian package that `cpack -G DEB` makes from the install rules: the program, its launcher,
# the command-line tools, the starter phrase files, the menu entry, the metainfo and the icons.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelv-chatora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Zelv Chatora project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chat in Russian with a companion who learns your phrases")
set(CPACK_PACKAGE_DESCRIPTION
    "Zelv Chatora is a small chat companion in Russian. Pick one of three drawn companions; she "
    "greets you and answers every phrase with the stored phrase that shares the most words with "
    "it, and learns every new phrase into her plain-text phrase file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Zelv Chatora project <maintainers@zelv-chatora.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the binaries link come from dpkg-shlibdeps; what the program reads at run time
# without linking it, dpkg-shlibdeps cannot see: Qt's Russian texts and the two font families
# the windows are drawn in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-translations-l10n, fonts-liberation, fonts-dejavu-core")
include(CPack)
