# Embedded resources: files linked into a target, each as a 32-bit little-endian byte count
# followed by the bytes, under the exact name by which CResourceReader finds it.
#
#   kadrin_embed_resource(<target> <name> <file>)     embeds a file as it is
#   kadrin_embed_markup(<target> <name> <xml file>)   compiles XML mark-up with kadrin-markup
#                                                    at build time and embeds the result
#   kadrin_embed_factory_bank(<target> <name> <table>)  makes a bank of presets ("abnk" block)
#                                                    with kadrin-factorybank from its readable
#                                                    table at build time and embeds it
#   kadrin_embed_color_schemes(<target> <table> <interface xml>)  makes the colour-scheme
#                                                    defaults with kadrin-colorschemes at build
#                                                    time and embeds them under
#                                                    "AppDataGlobal_uicolor-presets",
#                                                    "AppDataLocal_uicolor-palette",
#                                                    "AppDataLocal_uicolor-name" and
#                                                    "AppDataLocal_ui-palette-cache"
#   kadrin_embed_artwork(<target>)                   makes the fonts, the brush set and the image
#                                                    sets with kadrin-artwork at build time and
#                                                    embeds them under
#                                                    "../../../Gfx/Fonts/<name>.fnt",
#                                                    "../../../Gfx/Brushes/brushes.bs" and
#                                                    "../../../Gfx/Imagesets/<name>.is"
#   kadrin_resource_table(<target>)                  after the embeds of a target: generates the
#                                                    table CApplication::Resources listing them
#
# Only what is embedded appears in the table: a resource that is not built yet is absent, and a
# look-up of it fails like that of any unknown name.

# The symbol of one resource: readable, and unique per name.
function(_kadrin_resource_symbol name out)
  string(MAKE_C_IDENTIFIER "${name}" id)
  string(MD5 hash "${name}")
  string(SUBSTRING "${hash}" 0 8 hash)
  set(${out} "kadrin_resource_${id}_${hash}" PARENT_SCOPE)
endfunction()

function(kadrin_embed_resource target name file)
  get_filename_component(file "${file}" ABSOLUTE)
  get_property(names TARGET ${target} PROPERTY KADRIN_RESOURCE_NAMES)
  if("${name}" IN_LIST names)
    message(FATAL_ERROR "kadrin_embed_resource: '${name}' is embedded twice in ${target}")
  endif()
  if(name MATCHES "[;\"\\\\]" OR file MATCHES "[;\"\\\\]")
    message(FATAL_ERROR "kadrin_embed_resource: '${name}' (${file}) holds a character the table cannot carry")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY KADRIN_RESOURCE_NAMES "${name}")
  set_property(TARGET ${target} APPEND PROPERTY KADRIN_RESOURCE_FILES "${file}")
endfunction()

# Attaches the custom command that makes the files to the target: listing them as sources (which
# are not compiled) makes the target wait for them.
function(_kadrin_attach_outputs target)
  target_sources(${target} PRIVATE ${ARGN})
  set_source_files_properties(${ARGN} PROPERTIES HEADER_FILE_ONLY TRUE)
endfunction()

# Embeds the file tool makes from input at build time: "tool <input> <output>".
function(_kadrin_embed_made target name input tool extension comment)
  get_filename_component(input "${input}" ABSOLUTE)
  _kadrin_resource_symbol("${name}" symbol)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/resources/${symbol}.${extension}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/resources"
    COMMAND ${tool} "${input}" "${output}"
    DEPENDS ${tool} "${input}"
    COMMENT "${comment} ${name}"
    VERBATIM)
  _kadrin_attach_outputs(${target} "${output}")
  kadrin_embed_resource(${target} "${name}" "${output}")
endfunction()

function(kadrin_embed_markup target name xml)
  _kadrin_embed_made(${target} "${name}" "${xml}" kadrin-markup bin "Compiling mark-up")
endfunction()

function(kadrin_embed_factory_bank target name table)
  _kadrin_embed_made(${target} "${name}" "${table}" kadrin-factorybank cbf "Making the bank")
endfunction()

# The files kadrin-colorschemes writes, each named after its resource.
set(KADRIN_COLOR_SCHEME_RESOURCES AppDataGlobal_uicolor-presets AppDataLocal_uicolor-palette
    AppDataLocal_uicolor-name AppDataLocal_ui-palette-cache)

function(kadrin_embed_color_schemes target table xml)
  get_filename_component(table "${table}" ABSOLUTE)
  get_filename_component(xml "${xml}" ABSOLUTE)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/colorschemes")
  set(outputs "")
  foreach(name IN LISTS KADRIN_COLOR_SCHEME_RESOURCES)
    list(APPEND outputs "${dir}/${name}")
  endforeach()
  # One run writes all four: the palette the cache is computed from lives in the mark-up.
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND kadrin-colorschemes "${table}" "${xml}" "${dir}"
    DEPENDS kadrin-colorschemes "${table}" "${xml}"
    COMMENT "Making the colour-scheme defaults"
    VERBATIM)
  _kadrin_attach_outputs(${target} ${outputs})
  foreach(name IN LISTS KADRIN_COLOR_SCHEME_RESOURCES)
    kadrin_embed_resource(${target} "${name}" "${dir}/${name}")
  endforeach()
endfunction()

# The fonts and image sets kadrin-artwork writes (Tools/artwork/ArtworkTables.h names the same
# six fonts and 23 image sets); the image sets in the order of the resource table.
set(KADRIN_ARTWORK_FONTS base base_b micro micro-sm small title)
set(KADRIN_ARTWORK_IMAGESETS button buttonab checkbox close colorpicker csurface editbox frame groupcaption
    history knob listoutline popup2 popup ruler screenshots scroller shadow shadowhard shadowknob statusbar
    texture quenvar)

function(kadrin_embed_artwork target)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/artwork")
  set(outputs "")
  foreach(font IN LISTS KADRIN_ARTWORK_FONTS)
    list(APPEND outputs "${dir}/Fonts/${font}.fnt")
  endforeach()
  list(APPEND outputs "${dir}/Brushes/brushes.bs")
  foreach(set IN LISTS KADRIN_ARTWORK_IMAGESETS)
    list(APPEND outputs "${dir}/Imagesets/${set}.is")
  endforeach()
  # One run writes every set; it runs again only when the tool or a face changes.
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND kadrin-artwork "${KADRIN_DEJAVU_FONTS}" "${dir}"
    DEPENDS kadrin-artwork "${KADRIN_DEJAVU_FONTS}/DejaVuSans.ttf" "${KADRIN_DEJAVU_FONTS}/DejaVuSans-Bold.ttf"
    COMMENT "Making the fonts, the brush set and the image sets"
    VERBATIM)
  _kadrin_attach_outputs(${target} ${outputs})
  foreach(font IN LISTS KADRIN_ARTWORK_FONTS)
    kadrin_embed_resource(${target} "../../../Gfx/Fonts/${font}.fnt" "${dir}/Fonts/${font}.fnt")
  endforeach()
  kadrin_embed_resource(${target} "../../../Gfx/Brushes/brushes.bs" "${dir}/Brushes/brushes.bs")
  foreach(set IN LISTS KADRIN_ARTWORK_IMAGESETS)
    kadrin_embed_resource(${target} "../../../Gfx/Imagesets/${set}.is" "${dir}/Imagesets/${set}.is")
  endforeach()
  # The tool's tests compare fresh runs with what the build embeds.
  set_property(GLOBAL PROPERTY KADRIN_ARTWORK_DIR "${dir}")
endfunction()

function(kadrin_resource_table target)
  get_property(names TARGET ${target} PROPERTY KADRIN_RESOURCE_NAMES)
  get_property(files TARGET ${target} PROPERTY KADRIN_RESOURCE_FILES)
  set(data "")
  set(externs "")
  set(rows "")
  set(index 0)
  foreach(name IN LISTS names)
    list(GET files ${index} file)
    _kadrin_resource_symbol("${name}" symbol)
    # The assembler counts the bytes: the word in front of them is their number.
    string(APPEND data
      "    \".section .rodata.${symbol},\\\"a\\\"\\n\"\n"
      "    \".balign 4\\n\"\n"
      "    \".globl ${symbol}\\n\"\n"
      "    \".hidden ${symbol}\\n\"\n"
      "    \".type ${symbol}, @object\\n\"\n"
      "    \"${symbol}:\\n\"\n"
      "    \".long 2f - 1f\\n\"\n"
      "    \"1: .incbin \\\"${file}\\\"\\n\"\n"
      "    \"2:\\n\"\n"
      "    \".size ${symbol}, . - ${symbol}\\n\"\n"
      "    \".previous\\n\"\n")
    string(APPEND externs "extern \"C\" const unsigned char ${symbol}[];\n")
    string(APPEND rows "    {${symbol}, \"${name}\"},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  set(source "${CMAKE_CURRENT_BINARY_DIR}/resources/${target}_table.cpp")
  string(CONCAT content "// Generated by kadrin_resource_table: the resources embedded in ${target}.\n"
                       "#include \"Core/CApplication.h\"\n\n")
  if(names)
    string(APPEND content "__asm__(\n${data});\n\n${externs}\n")
  endif()
  string(APPEND content
    "namespace qen {\n\n"
    "const CApplication::CResourceRow CApplication::Resources[] = {\n${rows}"
    "    {nullptr, nullptr},\n};\n\n}  // namespace qen\n")
  file(CONFIGURE OUTPUT "${source}" CONTENT "${content}" @ONLY)
  target_sources(${target} PRIVATE "${source}")
  if(files)
    set_source_files_properties("${source}" PROPERTIES OBJECT_DEPENDS "${files}")
  endif()
endfunction()
