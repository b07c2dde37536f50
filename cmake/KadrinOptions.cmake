# Build options shared by every target of the project.
set(KADRIN_SANITIZE "" CACHE STRING
    "Sanitizer to build with: address, undefined, thread, address,undefined or empty")
set_property(CACHE KADRIN_SANITIZE PROPERTY STRINGS "" address undefined thread "address,undefined")

if(KADRIN_SANITIZE)
  if(NOT KADRIN_SANITIZE MATCHES "^(address|undefined|thread|address,undefined)$")
    message(FATAL_ERROR
            "KADRIN_SANITIZE must be address, undefined, thread or address,undefined (got '${KADRIN_SANITIZE}')")
  endif()
  add_compile_options(-fsanitize=${KADRIN_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${KADRIN_SANITIZE})
  if(KADRIN_SANITIZE MATCHES "address")
    # Every allocation becomes a real malloc block, so heap errors stay visible.
    add_compile_definitions(KADRIN_ALLOCATOR_PASSTHROUGH=1)
  endif()
  if(KADRIN_SANITIZE MATCHES "undefined")
    # GCC leaves float-to-integer casts out of range unchecked under "undefined" alone.
    add_compile_options(-fsanitize=float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow)
    add_link_options(-fsanitize=float-cast-overflow)
  endif()
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

# A section per function and per variable: the module's link places the functions that loading
# runs together (cmake/KadrinModuleLayout.ld) and leaves out what nothing refers to.
add_compile_options(-ffunction-sections -fdata-sections)

# Debug information is written compressed into the objects and the linked files: a build folder
# then takes little more than half the disk (the bundle a third), and debuggers read it as before.
add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-gz>)
add_link_options($<$<CONFIG:Debug,RelWithDebInfo>:-gz>)

# Hidden visibility for every target, the static libraries and the SDK library included: a module
# built from them exports only the entry points it marks, never binds to another module's copy of
# the same classes, and unloads completely with dlclose.
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
