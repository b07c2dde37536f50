# Copies a VST3 or LV2 bundle into a folder of plug-ins, replacing an older copy completely.
#   cmake -DBUNDLE=<bundle folder> [-DDESTINATION=<folder>] -P KadrinInstallBundle.cmake
# DESTINATION defaults to ~/.vst3 (~/.lv2 for a bundle named *.lv2) of whoever runs it, where
# Linux hosts look for the user's plug-ins.
if(NOT BUNDLE OR NOT IS_DIRECTORY "${BUNDLE}")
  message(FATAL_ERROR "KadrinInstallBundle: no bundle folder '${BUNDLE}'")
endif()
get_filename_component(_name "${BUNDLE}" NAME)
if(NOT DESTINATION)
  set(_folder ".vst3")
  if(_name MATCHES "\\.lv2$")
    set(_folder ".lv2")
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
