# What `cmake --install build [--prefix P]` installs (DESTDIR is honoured), and nothing else: the
# plug-in's forms in the folders every Linux host searches, P/lib/vst3 (the whole Kadrin.vst3
# bundle), P/lib/lv2 (Kadrin.lv2) and P/lib/clap (Kadrin.clap, where the build makes one), and the
# licence and README in P/share/doc/kadrin. The module carries its resources inside, so the
# installed forms need nothing from the build folder and work wherever the tree is moved.
# Installed modules are not executable, as Debian wants for shared objects; with --strip (and in
# the package) they lose their symbols and debug information.
get_target_property(_vst3_bundle Kadrin KADRIN_BUNDLE_DIR)
get_target_property(_vst3_module_dir Kadrin LIBRARY_OUTPUT_DIRECTORY)
get_target_property(_lv2_bundle Kadrin-lv2 KADRIN_BUNDLE_DIR)
set(_clap_file ${CMAKE_BINARY_DIR}/Kadrin.clap)

get_filename_component(_vst3_parent ${_vst3_bundle} DIRECTORY)
get_filename_component(_lv2_name ${_lv2_bundle} NAME)
get_filename_component(_clap_name ${_clap_file} NAME)
file(RELATIVE_PATH _vst3_module_path ${_vst3_parent} ${_vst3_module_dir}/Kadrin.so)

set(KADRIN_INSTALL_DOC_DIR share/doc/kadrin)
install(DIRECTORY ${_vst3_bundle} DESTINATION lib/vst3)
install(DIRECTORY ${_lv2_bundle} DESTINATION lib/lv2)
# The CLAP file is a copy of the module made beside the bundles, where the build has that form;
# without it, no empty lib/clap.
install(CODE "
  if(EXISTS \"${_clap_file}\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/clap\" TYPE FILE FILES \"${_clap_file}\")
  endif()")
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${KADRIN_INSTALL_DOC_DIR})

set(_installed_modules lib/vst3/${_vst3_module_path} lib/lv2/${_lv2_name}/Kadrin.so lib/clap/${_clap_name})
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(_module ${_installed_modules})
      set(_file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${_module}\")
      if(EXISTS \"\${_file}\")
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note
                                \"\${_file}\" COMMAND_ERROR_IS_FATAL ANY)
      endif()
    endforeach()
  endif()")
