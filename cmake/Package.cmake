# What a system-wide install adds (the Debian package: tools/package-deb.sh runs `cmake --install`
# into its staging folder). The development trees are never installed; none of this changes them.
#
#   /usr/lib/veltrino/                    the program folder (bin/ of the tree, whisper/ in it)
#   /usr/bin/veltrino, veltrino-cli       links into it
#   /usr/share/applications/              the desktop file (media types, Exec=veltrino %F)
#   /usr/share/icons/hicolor/             the icon, scalable and 256 px
#   /usr/share/metainfo/<id>.metainfo.xml the AppStream data
#   /usr/share/man/man1/                  veltrino(1), veltrino-cli(1)
#   /usr/share/bash-completion/           veltrino-cli's completion
#   /usr/share/doc/veltrino/copyright     every bundled component's licence

option(VELTRINO_SYSTEM_INSTALL
       "Build for a system-wide install: settings and models always go to the per-user folder" OFF)
if(VELTRINO_SYSTEM_INSTALL)
    target_compile_definitions(veltrino_core PRIVATE VELTRINO_SYSTEM_INSTALL)
endif()

set(VELTRINO_LICENSE "LicenseRef-proprietary" CACHE STRING
    "SPDX expression of the project's own licence (AppStream and the package's copyright file)")
set(VELTRINO_LICENSE_TEXT
    "All rights reserved. The terms of use are published at https://${VELTRINO_SITE_HOST}/."
    CACHE STRING "The project's own licence text in the package's copyright file (one line)")
set(VELTRINO_SCREENSHOT_URL "https://${VELTRINO_SITE_HOST}/veltrino/screenshots" CACHE STRING
    "Where the site serves docs/images, for the AppStream screenshots")

# The AppStream id: the site host reversed, then the product ("example.kestrane.Veltrino").
string(REPLACE "." ";" _vp_host_parts "${VELTRINO_SITE_HOST}")
list(REVERSE _vp_host_parts)
list(JOIN _vp_host_parts "." _vp_reversed_host)
set(VELTRINO_APP_ID "${_vp_reversed_host}.${VELTRINO_PRODUCT}")
# SOURCE_DATE_EPOCH, when set (the package script sets the last commit's), fixes the date.
string(TIMESTAMP VELTRINO_RELEASE_DATE "%Y-%m-%d" UTC)

set(_vp_out "${CMAKE_BINARY_DIR}/package")
set(_vp_in "${CMAKE_SOURCE_DIR}/resources/package")
configure_file(${_vp_in}/veltrino.metainfo.xml.in ${_vp_out}/${VELTRINO_APP_ID}.metainfo.xml @ONLY)
configure_file(${_vp_in}/copyright.in ${_vp_out}/copyright @ONLY)

# The 256 px icon is drawn from the scalable one when rsvg-convert (librsvg2-bin) is there.
find_program(VELTRINO_RSVG_CONVERT rsvg-convert)
if(VELTRINO_RSVG_CONVERT)
    set(_vp_png "${_vp_out}/veltrino-256.png")
    add_custom_command(OUTPUT "${_vp_png}"
        COMMAND "${VELTRINO_RSVG_CONVERT}" -w 256 -h 256 -o "${_vp_png}"
                "${CMAKE_SOURCE_DIR}/resources/icons/veltrino.svg"
        DEPENDS "${CMAKE_SOURCE_DIR}/resources/icons/veltrino.svg"
        COMMENT "Drawing the 256 px icon" VERBATIM)
    add_custom_target(veltrino_icon_png ALL DEPENDS "${_vp_png}")
    install(FILES "${_vp_png}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
            RENAME veltrino.png)
endif()

install(FILES ${_vp_out}/${VELTRINO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_vp_in}/veltrino.1 ${_vp_in}/veltrino-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_vp_in}/veltrino-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME veltrino-cli)
install(FILES ${_vp_out}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veltrino)
install(CODE "execute_process(COMMAND \${CMAKE_COMMAND} -E create_symlink
    ../${CMAKE_INSTALL_LIBDIR}/veltrino/veltrino-cli
    \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/veltrino-cli)")
