# The Debian package: `cmake --build build --target package` makes build/kadrin_<version>_amd64.deb
# (CPack's DEB generator) of what KadrinInstall.cmake installs, under /usr, with the binaries
# stripped, the dependencies dpkg-shlibdeps finds for the module's shared libraries
# (KadrinPackageDepends.cmake), no maintainer script, and the two files every Debian package
# carries in /usr/share/doc/kadrin (KadrinDebianDocs.cmake). Those two belong to the package
# alone: a plain `cmake --install` leaves them out.
include(KadrinDebianDocs)
install(FILES ${KADRIN_PACKAGE_FILES_DIR}/copyright ${KADRIN_PACKAGE_FILES_DIR}/changelog.gz
        DESTINATION ${KADRIN_INSTALL_DOC_DIR} COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kadrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${KADRIN_VENDOR})
set(CPACK_PACKAGE_CONTACT ${KADRIN_MAINTAINER})
set(CPACK_PACKAGE_HOMEPAGE_URL ${KADRIN_PRODUCT_URL})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test-signal audio effect plug-in (VST3, LV2, CLAP)")
# The lines as they are to be shown (Debian wants them shorter than 80 characters).
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Kadrin passes audio through and, at a set period, lays a test signal over it:"
  "a sine beep, smoothed noise or a level drop, with random variation and 30 ms"
  "fades. Its interface offers presets, A/B comparison, undo and colour schemes."
  ""
  "This package installs it where Linux hosts look for plug-ins: /usr/lib/vst3,"
  "/usr/lib/lv2 and /usr/lib/clap.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The package holds no library for the dynamic linker's path and installs nothing that needs a
# script: CPack's own dpkg-shlibdeps run would add ldconfig calls for the CLAP file, so the
# dependencies it would find are added when cpack runs (KadrinPackageDepends.cmake), from the
# module every form is a copy of.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
get_target_property(_package_module_dir Kadrin LIBRARY_OUTPUT_DIRECTORY)
set(CPACK_KADRIN_MODULE ${_package_module_dir}/Kadrin.so)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/KadrinPackageDepends.cmake)
# The X client libraries the editor opens when it first shows (CX11Library), which
# dpkg-shlibdeps cannot see: the module does not link them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxrandr2, libxkbcommon0")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# What a plain install puts in, and the package's own files.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/" "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")
include(CPack)
