# The version of Kadrin and the maker's data, read at configure time from the one place that
# holds them: the attributes of the "project" object in Sources/plugins/Kadrin/SharedData.xml,
# which the module also reads at run time (the VST3 factory, the LV2 and CLAP descriptions). A
# change of that file configures the build again. Included before project(), which takes the
# version from here.
#   KADRIN_VERSION          "app-version", e.g. 2.7
#   KADRIN_VENDOR           "app-vendor"
#   KADRIN_VENDOR_EMAIL     "app-vendor-email"
#   KADRIN_PRODUCT_URL      "app-product-url"
#   KADRIN_SHARED_DATA_XML  the file they come from
set(KADRIN_SHARED_DATA_XML ${CMAKE_CURRENT_LIST_DIR}/../Sources/plugins/Kadrin/SharedData.xml)
get_filename_component(KADRIN_SHARED_DATA_XML "${KADRIN_SHARED_DATA_XML}" ABSOLUTE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KADRIN_SHARED_DATA_XML})

file(READ ${KADRIN_SHARED_DATA_XML} _shared_data)
# The start tag of the project object, up to its closing '>' (attribute values hold none).
if(NOT _shared_data MATCHES "<core:object[ \t\r\n]+name=\"project\"[^>]*>")
  message(FATAL_ERROR "KadrinVersion: no \"project\" object in ${KADRIN_SHARED_DATA_XML}")
endif()
set(_project_tag "${CMAKE_MATCH_0}")

# kadrin_project_attribute(<variable> <attribute>): the attribute's value, which must be there.
function(kadrin_project_attribute variable attribute)
  if(NOT _project_tag MATCHES "[ \t\r\n]${attribute}=\"([^\"]*)\"")
    message(FATAL_ERROR "KadrinVersion: the \"project\" object of ${KADRIN_SHARED_DATA_XML} has no ${attribute}")
  endif()
  set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

kadrin_project_attribute(KADRIN_VERSION app-version)
kadrin_project_attribute(KADRIN_VENDOR app-vendor)
kadrin_project_attribute(KADRIN_VENDOR_EMAIL app-vendor-email)
kadrin_project_attribute(KADRIN_PRODUCT_URL app-product-url)
# project() and Debian's package versions take numbers with dots only.
if(NOT KADRIN_VERSION MATCHES "^[0-9]+(\\.[0-9]+)*$")
  message(FATAL_ERROR "KadrinVersion: app-version \"${KADRIN_VERSION}\" is not a version of numbers and dots")
endif()
unset(_shared_data)
unset(_project_tag)
