# Copies a VST3 bundle into a folder of VST3 plug-ins, replacing an older copy completely.
#   cmake -DBUNDLE=<bundle folder> [-DDESTINATION=<folder>] -P KadrinInstallBundle.cmake
# DESTINATION defaults to ~/.vst3 of whoever runs it, where Linux hosts look for the user's plug-ins.
if(NOT BUNDLE OR NOT IS_DIRECTORY "${BUNDLE}")
  message(FATAL_ERROR "KadrinInstallBundle: no bundle folder '${BUNDLE}'")
endif()
if(NOT DESTINATION)
  if(NOT DEFINED ENV{HOME} OR "$ENV{HOME}" STREQUAL "")
    message(FATAL_ERROR "KadrinInstallBundle: HOME is not set, so there is no ~/.vst3")
  endif()
  set(DESTINATION "$ENV{HOME}/.vst3")
endif()
get_filename_component(_name "${BUNDLE}" NAME)
file(MAKE_DIRECTORY "${DESTINATION}")
file(REMOVE_RECURSE "${DESTINATION}/${_name}")
file(COPY "${BUNDLE}" DESTINATION "${DESTINATION}")
message(STATUS "Installed ${_name} in ${DESTINATION}")
