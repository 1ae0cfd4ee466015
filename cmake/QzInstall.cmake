# The desktop integration and documentation of an installed tree. The executables
# (src/app, src/cli) and the language data (resources/) carry their own install rules;
# everything lands under the prefix in the standard places:
#   bin/                                    qz-reraduvu, qz-reraduvu-fix
#   share/qz-reraduvu/                      language data and the sound, found from bin/../share
#   share/applications/                     forge.qz.reraduvu.desktop, and .inputmethod.desktop
#                                           (the entry KDE Plasma offers as a virtual keyboard)
#   share/icons/hicolor/<size>/apps/        forge.qz.reraduvu.png, scalable: .svg
#   share/metainfo/                         forge.qz.reraduvu.metainfo.xml
#   share/doc/qz-reraduvu/                  copyright, THIRD_PARTY_NOTICES.txt, changelog
#   share/man/man1/                         the two manual pages
#   share/polkit-1/actions/                 forge.qz.reraduvu.update.policy: the prompt of the
#                                           administrator copy of an update
#   libexec/                                qz-reraduvu-update-helper (src/update/system)
# The QML views are compiled into the program (Qt resources), so none is installed.
# A new version (project VERSION) gets its date here, for the AppStream release, and an
# entry at the top of packaging/changelog.
set(QZ_APP_ID forge.qz.reraduvu)
set(QZ_RELEASE_DATE 2026-12-16)
set(QZ_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
file(STRINGS ${QZ_PACKAGING_DIR}/changelog QZ_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT QZ_CHANGELOG_TOP MATCHES "^qz-reraduvu \\(${PROJECT_VERSION}-")
  message(WARNING "packaging/changelog does not start with an entry for ${PROJECT_VERSION}")
endif()
set(QZ_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/qz-reraduvu)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(FILES ${QZ_PACKAGING_DIR}/${QZ_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# KDE Plasma's "Virtual Keyboard" choice: KWin starts the chosen entry as its input method.
install(FILES ${QZ_PACKAGING_DIR}/${QZ_APP_ID}.inputmethod.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

configure_file(${QZ_PACKAGING_DIR}/${QZ_APP_ID}.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/packaging/${QZ_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${QZ_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The administrator copy's action names the helper of the tree an administrator unpacked
# the archive into.
set(QZ_ADMIN_INSTALL_DIR /opt/qz-reraduvu CACHE PATH
  "Where an administrator installs the archive (the polkit action's program lives under it)")
configure_file(${QZ_PACKAGING_DIR}/${QZ_APP_ID}.update.policy.in
  ${CMAKE_BINARY_DIR}/packaging/${QZ_APP_ID}.update.policy @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${QZ_APP_ID}.update.policy
  DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)

set(QZ_ICON_DIR ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${QZ_PACKAGING_DIR}/icons/${QZ_APP_ID}-${size}.png
    DESTINATION ${QZ_ICON_DIR}/${size}x${size}/apps RENAME ${QZ_APP_ID}.png)
endforeach()
install(FILES ${QZ_PACKAGING_DIR}/icons/${QZ_APP_ID}.svg DESTINATION ${QZ_ICON_DIR}/scalable/apps)

# The changelog and the manual pages are installed compressed, reproducibly (gzip -n:
# no name or time in the header), as Debian wants them.
find_program(QZ_GZIP gzip REQUIRED)
function(qz_gzip source output)
  add_custom_command(OUTPUT ${output} COMMAND ${QZ_GZIP} -9 -n -c ${source} > ${output}
    DEPENDS ${source} VERBATIM)
endfunction()
set(QZ_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
qz_gzip(${QZ_PACKAGING_DIR}/changelog ${QZ_CHANGELOG_GZ})
set(QZ_MAN_PAGES)
foreach(page qz-reraduvu.1 qz-reraduvu-fix.1)
  qz_gzip(${QZ_PACKAGING_DIR}/man/${page} ${CMAKE_BINARY_DIR}/packaging/${page}.gz)
  list(APPEND QZ_MAN_PAGES ${CMAKE_BINARY_DIR}/packaging/${page}.gz)
endforeach()
add_custom_target(qz_packaging_gz ALL DEPENDS ${QZ_CHANGELOG_GZ} ${QZ_MAN_PAGES})
install(FILES ${QZ_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QZ_PACKAGING_DIR}/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME qz-reraduvu)
install(FILES ${QZ_PACKAGING_DIR}/copyright ${PROJECT_SOURCE_DIR}/resources/THIRD_PARTY_NOTICES.txt
  ${QZ_CHANGELOG_GZ} DESTINATION ${QZ_DOC_DIR})
