# Finds the Debian packages the build needs; a missing one stops configure with its name.
function(kadrin_require found package what)
  if(NOT ${found})
    message(FATAL_ERROR "${what} not found: install the Debian package '${package}' (Tools/setup-debian.sh does it)")
  endif()
endfunction()

find_package(ZLIB QUIET)
kadrin_require(ZLIB_FOUND zlib1g-dev "zlib")

find_package(EXPAT QUIET)
kadrin_require(EXPAT_FOUND libexpat1-dev "expat")

find_package(Freetype QUIET)
kadrin_require(FREETYPE_FOUND libfreetype-dev "FreeType")

# The faces the artwork tool draws the fonts from.
set(KADRIN_DEJAVU_FONTS "/usr/share/fonts/truetype/dejavu" CACHE PATH "Folder of the DejaVu TrueType faces")
if(NOT EXISTS "${KADRIN_DEJAVU_FONTS}/DejaVuSans.ttf" OR NOT EXISTS "${KADRIN_DEJAVU_FONTS}/DejaVuSans-Bold.ttf")
  message(FATAL_ERROR "DejaVu faces not found in '${KADRIN_DEJAVU_FONTS}': install the Debian package "
                      "'fonts-dejavu-core' (Tools/setup-debian.sh does it) or set KADRIN_DEJAVU_FONTS")
endif()

find_package(GTest QUIET)
kadrin_require(GTest_FOUND "libgtest-dev libgmock-dev" "GoogleTest")

find_package(benchmark QUIET)
kadrin_require(benchmark_FOUND libbenchmark-dev "Google Benchmark")

find_package(Threads REQUIRED)

# The X11 backend of the editor: Xlib, XShm (libXext), RandR and xkbcommon's keysym table;
# XTest only for the tests, which also run the X server Xvfb (package xvfb) at run time.
find_package(X11 QUIET)
kadrin_require(X11_FOUND libx11-dev "Xlib")
kadrin_require(X11_Xext_FOUND libxext-dev "libXext (XShm)")
kadrin_require(X11_Xrandr_FOUND libxrandr-dev "libXrandr")
kadrin_require(X11_xkbcommon_FOUND libxkbcommon-dev "xkbcommon")
kadrin_require(X11_XTest_FOUND libxtst-dev "libXtst (XTest)")

set(KADRIN_VST3_SDK "/usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK"
    CACHE PATH "Folder of the VST3 SDK sources")
if(NOT EXISTS "${KADRIN_VST3_SDK}/pluginterfaces/base/funknown.h")
  message(FATAL_ERROR "VST3 SDK not found at '${KADRIN_VST3_SDK}': install the Debian package "
                      "'juce-modules-source-data' (Tools/setup-debian.sh does it) or set KADRIN_VST3_SDK")
endif()
include(KadrinVst3Sdk)

# The LV2 form: the LV2 headers for the binding, lilv for the command-line host and the tests.
find_package(PkgConfig QUIET)
kadrin_require(PKG_CONFIG_FOUND pkg-config "pkg-config")
pkg_check_modules(LV2 QUIET IMPORTED_TARGET lv2)
kadrin_require(LV2_FOUND lv2-dev "The LV2 headers")
pkg_check_modules(LILV QUIET IMPORTED_TARGET lilv-0)
kadrin_require(LILV_FOUND liblilv-dev "lilv")

# The CLAP form: the CLAP 1.1 headers Debian's dpf-source installs, those headers only.
find_path(KADRIN_CLAP_INCLUDE_DIR clap/entry.h PATHS /usr/share/dpf/distrho/src NO_DEFAULT_PATH)
if(KADRIN_CLAP_INCLUDE_DIR)
  set(CLAP_FOUND TRUE)
endif()
kadrin_require(CLAP_FOUND dpf-source "The CLAP headers")
add_library(clap_headers INTERFACE)
target_include_directories(clap_headers SYSTEM INTERFACE ${KADRIN_CLAP_INCLUDE_DIR})
