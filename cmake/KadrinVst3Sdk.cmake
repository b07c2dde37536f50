# Builds the installed VST3 SDK sources into a static library; nothing is copied into the tree.
set(_sdk ${KADRIN_VST3_SDK})
file(GLOB _sdk_sources CONFIGURE_DEPENDS
  ${_sdk}/pluginterfaces/base/*.cpp
  ${_sdk}/base/source/*.cpp
  ${_sdk}/base/thread/source/*.cpp
  ${_sdk}/public.sdk/source/common/*.cpp
  ${_sdk}/public.sdk/source/vst/*.cpp)
add_library(vst3sdk STATIC ${_sdk_sources})
target_include_directories(vst3sdk SYSTEM PUBLIC ${_sdk})
target_compile_definitions(vst3sdk PUBLIC RELEASE=1)
target_compile_options(vst3sdk PRIVATE -w)
target_link_libraries(vst3sdk PUBLIC Threads::Threads)
