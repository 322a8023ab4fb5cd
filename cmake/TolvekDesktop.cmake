# SPDX-License-Identifier: GPL-3.0-or-later
# The program as a Linux desktop application: its translations, the icons, the desktop
# entry, the AppStream data and the man page; install rules and a Debian package through CPack.
include(GNUInstallDirs)

set(TOLVEK_APP_ID org.tolvek.tolvek_jpg)
set(TOLVEK_DATA ${PROJECT_SOURCE_DIR}/data)
# Laid out under the build tree as under the installation prefix, so that the program finds
# its translation at ../share/tolvek_jpg/translations from its own folder in both.
set(TOLVEK_STAGE ${CMAKE_BINARY_DIR}/share)

# The translations, compiled with Qt's lrelease. The texts are written in Russian;
# tolvek_jpg_en.ts gives every one of them in English, tolvek_jpg_ru.ts gives the Russian
# plural forms of counted texts, the few texts written in English, and Qt's own texts that
# its Russian catalogue leaves in English. `cmake --build <dir> --target translations`
# brings the English file up to date with the sources.
set(TOLVEK_LANGUAGES en ru)
set(TOLVEK_QMS)
foreach(language ${TOLVEK_LANGUAGES})
  set(ts ${TOLVEK_DATA}/translations/tolvek_jpg_${language}.ts)
  set(qm ${TOLVEK_STAGE}/tolvek_jpg/translations/tolvek_jpg_${language}.qm)
  add_custom_command(
    OUTPUT ${qm}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TOLVEK_STAGE}/tolvek_jpg/translations
    COMMAND ${TOLVEK_LRELEASE} -silent ${ts} -qm ${qm}
    DEPENDS ${ts}
    COMMENT "Compiling the ${language} translation")
  list(APPEND TOLVEK_QMS ${qm})
endforeach()
add_custom_target(translations
  COMMAND ${TOLVEK_LUPDATE} -silent -locations none -no-obsolete -source-language ru_RU
          -target-language en ${PROJECT_SOURCE_DIR}/src -ts ${TOLVEK_DATA}/translations/tolvek_jpg_en.ts
  COMMENT "Updating the English translation from the sources")

# The icon in the usual sizes, rendered from the scalable one.
find_program(TOLVEK_RSVG rsvg-convert)
if(NOT TOLVEK_RSVG)
  message(FATAL_ERROR "rsvg-convert not found (Debian package librsvg2-bin)")
endif()
set(TOLVEK_ICON_SIZES 16 22 24 32 48 64 128 256)
set(TOLVEK_ICONS)
foreach(size ${TOLVEK_ICON_SIZES})
  set(png ${TOLVEK_STAGE}/icons/hicolor/${size}x${size}/apps/tolvek_jpg.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TOLVEK_STAGE}/icons/hicolor/${size}x${size}/apps
    COMMAND ${TOLVEK_RSVG} -w ${size} -h ${size} -o ${png} ${TOLVEK_DATA}/icons/tolvek_jpg.svg
    DEPENDS ${TOLVEK_DATA}/icons/tolvek_jpg.svg
    COMMENT "Rendering the ${size}x${size} icon")
  list(APPEND TOLVEK_ICONS ${png})
endforeach()

# The man page and the AppStream data carry the project's version; the man page goes
# compressed, as Debian wants it.
configure_file(${TOLVEK_DATA}/tolvek_jpg.1 ${CMAKE_BINARY_DIR}/data/tolvek_jpg.1 @ONLY)
configure_file(${TOLVEK_DATA}/tolvek_jpg.ru.1 ${CMAKE_BINARY_DIR}/data/ru/tolvek_jpg.1 @ONLY)
configure_file(${TOLVEK_DATA}/${TOLVEK_APP_ID}.metainfo.xml
               ${CMAKE_BINARY_DIR}/data/${TOLVEK_APP_ID}.metainfo.xml @ONLY)
set(TOLVEK_MAN_GZ ${CMAKE_BINARY_DIR}/data/tolvek_jpg.1.gz)
add_custom_command(
  OUTPUT ${TOLVEK_MAN_GZ}
  COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/data/tolvek_jpg.1 > ${TOLVEK_MAN_GZ}
  DEPENDS ${CMAKE_BINARY_DIR}/data/tolvek_jpg.1
  COMMENT "Compressing the man page")
# The Russian man page, for a Russian locale.
set(TOLVEK_MAN_RU_GZ ${CMAKE_BINARY_DIR}/data/ru/tolvek_jpg.1.gz)
add_custom_command(
  OUTPUT ${TOLVEK_MAN_RU_GZ}
  COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/data/ru/tolvek_jpg.1 > ${TOLVEK_MAN_RU_GZ}
  DEPENDS ${CMAKE_BINARY_DIR}/data/ru/tolvek_jpg.1
  COMMENT "Compressing the Russian man page")
set(TOLVEK_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/data/changelog.gz)
add_custom_command(
  OUTPUT ${TOLVEK_CHANGELOG_GZ}
  COMMAND gzip -9 -n -c ${TOLVEK_DATA}/changelog > ${TOLVEK_CHANGELOG_GZ}
  DEPENDS ${TOLVEK_DATA}/changelog
  COMMENT "Compressing the changelog")

add_custom_target(tolvek_desktop_data ALL
                  DEPENDS ${TOLVEK_QMS} ${TOLVEK_ICONS} ${TOLVEK_MAN_GZ} ${TOLVEK_MAN_RU_GZ} ${TOLVEK_CHANGELOG_GZ})

install(TARGETS tolvek_jpg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TOLVEK_QMS} DESTINATION ${CMAKE_INSTALL_DATADIR}/tolvek_jpg/translations)
install(FILES ${TOLVEK_DATA}/${TOLVEK_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TOLVEK_DATA}/servicemenus/${TOLVEK_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kio/servicemenus)
install(FILES ${CMAKE_BINARY_DIR}/data/${TOLVEK_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${TOLVEK_DATA}/icons/tolvek_jpg.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size ${TOLVEK_ICON_SIZES})
  install(FILES ${TOLVEK_STAGE}/icons/hicolor/${size}x${size}/apps/tolvek_jpg.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${TOLVEK_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TOLVEK_MAN_RU_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1)
install(FILES ${TOLVEK_DATA}/copyright ${TOLVEK_CHANGELOG_GZ}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tolvek-jpg)

# The Debian package.
set(CPACK_GENERATOR DEB)
# A Debian package name takes no underscore.
set(CPACK_PACKAGE_NAME tolvek-jpg)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps a folder of numbered photo files in order")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "One window, in English or Russian, checks the numbering of a photo series,\n renames its prefix, reserves numbers, closes the gaps, renumbers every JPEG\n picture with a thumbnail beside it, and deletes thumbnails or a group of\n files. A rename never replaces an existing file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(TOLVEK_MAINTAINER "tolvek_jpg maintainers <maintainers@users.noreply.c-seed-9592d910.example>"
    CACHE STRING "The maintainer named in the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TOLVEK_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The display plug-in, the window's fonts and Qt's Russian texts are loaded at run time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, fonts-liberation2, fonts-liberation, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
