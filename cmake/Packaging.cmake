# Installation layout and the Debian package.
#
#   <prefix>/lib/holvena-pd7/holvena-pd7             the program
#   <prefix>/lib/holvena-pd7/holvena-pd7-dumpwriter  its crash dump writer
#   <prefix>/lib/holvena-pd7/holvena-pd7-crashtip    names the dump folder after a crash
#   <prefix>/lib/holvena-pd7/holvena-pd7-import      converts the user's sound files
#   <prefix>/lib/holvena-pd7/data.dat                the card's ids (defaults)
#   <prefix>/lib/holvena-pd7/holvena-pd7-ctl         the command: serves the remote-control
#                                                    options without the program's libraries,
#                                                    else becomes the program (exec)
#   <prefix>/bin/holvena-pd7 -> ../lib/holvena-pd7/holvena-pd7-ctl
#   <prefix>/share/applications/com.holvena.Pd7.desktop   (named by the app id the
#       desktop portals know the program by)
#   <prefix>/share/icons/hicolor/NxN/apps/holvena-pd7.png   (16, 32, 48, 256)
#   <prefix>/share/holvena-pd7/autostart/com.holvena.Pd7.desktop (not active;
#       copied to ~/.config/autostart or /etc/xdg/autostart to start in the tray)
#   <prefix>/lib/udev/rules.d/70-holvena-pd7.rules
#
# The program folder is the folder of the resolved executable, so the link in
# bin/ finds the program, and the program data.dat, beside the real binaries.
#
#   cmake --install <build> --prefix <dir>     installs the layout
#   cd <build> && cpack -G DEB                 builds holvena-pd7_<version>_<arch>.deb

if(NOT TARGET holvena-pd7 OR NOT TARGET holvena-pd7-dumpwriter OR NOT TARGET holvena-pd7-crashtip
   OR NOT TARGET holvena-pd7-import)
  message(STATUS "Packaging: the program or its dump writer is not part of this build; no install rules")
  return()
endif()

set(PD7_PACKAGING_SOURCE_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(PD7_PACKAGING_BINARY_DIR ${CMAKE_BINARY_DIR}/packaging)
set(PD7_PROGRAM_DIR lib/holvena-pd7)
file(MAKE_DIRECTORY ${PD7_PACKAGING_BINARY_DIR})

# data.dat, written by the settings engine the program reads it with.
add_executable(pd7-deviceids-file ${PD7_PACKAGING_SOURCE_DIR}/DeviceIdFileMain.cpp)
target_link_libraries(pd7-deviceids-file PRIVATE pd7_settings)
set_target_properties(pd7-deviceids-file PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PD7_PACKAGING_BINARY_DIR})
set(PD7_DEVICE_ID_FILE ${PD7_PACKAGING_BINARY_DIR}/data.dat)
add_custom_command(
  OUTPUT ${PD7_DEVICE_ID_FILE}
  COMMAND pd7-deviceids-file ${PD7_DEVICE_ID_FILE}
  DEPENDS pd7-deviceids-file ${CMAKE_SOURCE_DIR}/settings/DeviceIds.h
  COMMENT "Writing data.dat with the card's default ids"
  VERBATIM)
add_custom_target(pd7_device_id_file ALL DEPENDS ${PD7_DEVICE_ID_FILE})
# Whatever builds the program also makes what installing it needs.
add_dependencies(holvena-pd7 pd7_device_id_file)

# The link in bin/, made once in the build tree and installed as a link.
set(PD7_BIN_LINK ${PD7_PACKAGING_BINARY_DIR}/bin/holvena-pd7)
file(MAKE_DIRECTORY ${PD7_PACKAGING_BINARY_DIR}/bin)
file(CREATE_LINK ../${PD7_PROGRAM_DIR}/holvena-pd7-ctl ${PD7_BIN_LINK} SYMBOLIC)

install(TARGETS holvena-pd7 holvena-pd7-dumpwriter holvena-pd7-crashtip holvena-pd7-import holvena-pd7-ctl
  RUNTIME DESTINATION ${PD7_PROGRAM_DIR})
install(FILES ${PD7_DEVICE_ID_FILE} DESTINATION ${PD7_PROGRAM_DIR})
install(FILES ${PD7_BIN_LINK} DESTINATION bin)

install(FILES ${PD7_PACKAGING_SOURCE_DIR}/com.holvena.Pd7.desktop DESTINATION share/applications)
install(FILES ${PD7_PACKAGING_SOURCE_DIR}/com.holvena.Pd7-autostart.desktop
  DESTINATION share/holvena-pd7/autostart RENAME com.holvena.Pd7.desktop)
install(FILES ${PD7_PACKAGING_SOURCE_DIR}/70-holvena-pd7.rules DESTINATION lib/udev/rules.d)

# The logo drawn by the art generator (tools/artgen), as holvena-pd7.png.
if(NOT PD7_HICOLOR_ICON_DIR)
  get_property(PD7_HICOLOR_ICON_DIR GLOBAL PROPERTY PD7_HICOLOR_ICON_DIR)
endif()
if(NOT PD7_HICOLOR_ICON_DIR)
  message(FATAL_ERROR "Packaging: the art generator did not say where the hicolor icons are")
endif()
foreach(size 16 32 48 256)
  install(FILES ${PD7_HICOLOR_ICON_DIR}/holvena-pd7-${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME holvena-pd7.png)
endforeach()

# The Debian package.
set(PD7_PACKAGE_MAINTAINER "HOLVENA PD7 developers <pd7-dev@holvena.invalid>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME holvena-pd7)
set(CPACK_PACKAGE_VENDOR HOLVENA)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "companion program of the HOLVENA PD7 USB sound card")
set(CPACK_PACKAGE_DESCRIPTION
  "Five pages of built-in sound effects (moods) for hosts and MCs and a page for\n\
the user's own sounds, a tray icon, global hotkeys and the link to the card\n\
over USB HID. Installs a udev rule that lets the user at the seat open the card\n\
without root.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PD7_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Run-time needs. The linked libraries (Qt 6, libudev, pugixml, xcb,
# xkbcommon, libsndfile, libsoxr and the C and C++ run-times) come from
# dpkg-shlibdeps, which names the packages and versions of the build
# machine's release (Debian 13's carry other names, such as the t64 ones).
# Named here is what no binary links: SDL2 and libpulse, which the player
# loads when it first plays (named by the package that ships them on the
# build machine), Qt's X11 platform plugin, which Qt loads at run time, and
# a font with the Chinese characters of the interface.
function(pd7_package_of_library soname fallback out)
  execute_process(COMMAND dpkg-query -S "*/${soname}" OUTPUT_VARIABLE owners ERROR_QUIET
                  RESULT_VARIABLE failed)
  set(package ${fallback})
  if(NOT failed)
    string(REGEX MATCH "^([a-z0-9.+-]+)(:[a-z0-9]+)?(, [^:]+)*: [^\n]*/${soname}" line "${owners}")
    if(CMAKE_MATCH_1)
      set(package ${CMAKE_MATCH_1})
    endif()
  endif()
  set(${out} ${package} PARENT_SCOPE)
endfunction()
pd7_package_of_library(libSDL2-2.0.so.0 libsdl2-2.0-0 PD7_SDL_PACKAGE)
pd7_package_of_library(libpulse.so.0 libpulse0 PD7_PULSE_PACKAGE)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "${PD7_SDL_PACKAGE}, ${PD7_PULSE_PACKAGE}, qt6-qpa-plugins, fonts-wqy-microhei | fonts-noto-cjk")
# Qt's own texts in Chinese (its file chooser, where the desktop has none).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Lets a card that is plugged in already get its access list at installation.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PD7_PACKAGING_SOURCE_DIR}/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/\\\\.ci/")
include(CPack)
