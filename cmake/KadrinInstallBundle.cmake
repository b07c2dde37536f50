# Copies a VST3 or LV2 bundle, or a CLAP file, into a folder of plug-ins, replacing an older copy
# completely.
#   cmake -DBUNDLE=<bundle folder or .clap file> [-DDESTINATION=<folder>] -P KadrinInstallBundle.cmake
# DESTINATION defaults to ~/.vst3 (~/.lv2 for a bundle named *.lv2, ~/.clap for a *.clap file) of
# whoever runs it, where Linux hosts look for the user's plug-ins.
get_filename_component(_name "${BUNDLE}" NAME)
if(NOT BUNDLE OR (NOT IS_DIRECTORY "${BUNDLE}" AND NOT (_name MATCHES "\\.clap$" AND EXISTS "${BUNDLE}")))
  message(FATAL_ERROR "KadrinInstallBundle: no bundle folder '${BUNDLE}'")
endif()
if(NOT DESTINATION)
  set(_folder ".vst3")
  if(_name MATCHES "\\.lv2$")
    set(_folder ".lv2")
  elseif(_name MATCHES "\\.clap$")
    set(_folder ".clap")
  endif()
  if(NOT DEFINED ENV{HOME} OR "$ENV{HOME}" STREQUAL "")
    message(FATAL_ERROR "KadrinInstallBundle: HOME is not set, so there is no ~/${_folder}")
  endif()
  set(DESTINATION "$ENV{HOME}/${_folder}")
endif()
file(MAKE_DIRECTORY "${DESTINATION}")
file(REMOVE_RECURSE "${DESTINATION}/${_name}")
file(COPY "${BUNDLE}" DESTINATION "${DESTINATION}")
message(STATUS "Installed ${_name} in ${DESTINATION}")
