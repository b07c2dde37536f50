# Read by cpack before it makes the Debian package (CPACK_PROJECT_CONFIG_FILE): adds to the
# package's dependencies those dpkg-shlibdeps finds for the libraries the module links
# (CPACK_KADRIN_MODULE, the build's module file, of which every form is a copy), at the versions
# of what it uses. CPack's own run of dpkg-shlibdeps (CPACK_DEBIAN_PACKAGE_SHLIBDEPS) is not used:
# with it, CPack takes the CLAP file in /usr/lib/clap for a library in the dynamic linker's path
# and gives the package postinst and postrm scripts that call ldconfig, which it does not need
# (lintian warns, and the postrm keeps a removed package in dpkg's state "rc").
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
if(NOT EXISTS "${CPACK_KADRIN_MODULE}")
  message(FATAL_ERROR "KadrinPackage: the module ${CPACK_KADRIN_MODULE} is not built")
endif()
# dpkg-shlibdeps wants a debian/control in the folder it runs in; an empty one does.
execute_process(COMMAND mktemp -d OUTPUT_VARIABLE _work OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(WRITE "${_work}/debian/control" "")
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C dpkg-shlibdeps -O --ignore-missing-info "${CPACK_KADRIN_MODULE}"
                WORKING_DIRECTORY "${_work}"
                RESULT_VARIABLE _result OUTPUT_VARIABLE _found ERROR_VARIABLE _errors)
file(REMOVE_RECURSE "${_work}")
if(NOT _result EQUAL 0 OR NOT _found MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "KadrinPackage: dpkg-shlibdeps found no dependencies of ${CPACK_KADRIN_MODULE}: ${_errors}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, ${CMAKE_MATCH_1}")
