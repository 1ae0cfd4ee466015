# The Debian package of the install tree: cpack -G DEB (scripts/package deb) makes
# qz-reraduvu_<version>-1_<arch>.deb, installed under /usr. The relocatable zip is made
# by scripts/package zip from cmake --install.
set(CPACK_PACKAGE_NAME qz-reraduvu)
set(CPACK_PACKAGE_VENDOR "QZ Reraduvu developers")
set(CPACK_PACKAGE_CONTACT "QZ Reraduvu developers <dev@qz.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fixes words typed with the wrong keyboard layout")
set(CPACK_PACKAGE_DESCRIPTION
  "QZ Reraduvu watches what is typed on an X11 desktop and, when a word was typed\n\
with the wrong layout active (English QWERTY or Russian JCUKEN), erases it,\n\
types the same keys as read in the other layout and switches the layout.\n\
Esc right after a correction takes it back; a double Shift converts the last\n\
word or the selection. Nothing typed into a password field is converted.\n\
.\n\
The command qz-reraduvu-fix does the same to text in a pipeline.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)

# Debian: runtime libraries found by dpkg-shlibdeps from the executables; the QML
# modules the views import and the keyboard tables read through xkbcommon are named here.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qml6-module-qtquick, qml6-module-qtquick-window, qml6-module-qtquick-controls, \
qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtqml, \
qml6-module-qtqml-workerscript, xkb-data")
# Password fields are recognised through the accessibility bus; the sound is played by
# paplay or aplay.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "at-spi2-core, pulseaudio-utils | alsa-utils")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
