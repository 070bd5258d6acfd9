# Resources the application reads at run time. They are copied beside the executable
# (share/quillmot), where `ResourceLocator` finds them; the markdown renderer comes from npm.
set(QUILLMOT_RESOURCE_DIR "${PROJECT_BINARY_DIR}/share/quillmot")
set(markdown_it_js "${PROJECT_SOURCE_DIR}/node_modules/markdown-it/dist/markdown-it.min.js")
if(NOT EXISTS "${markdown_it_js}")
  message(FATAL_ERROR "markdown-it is missing: run `npm ci` in ${PROJECT_SOURCE_DIR} (scripts/run and scripts/test do).")
endif()
file(GLOB_RECURSE resource_files CONFIGURE_DEPENDS RELATIVE "${PROJECT_SOURCE_DIR}/resources"
  "${PROJECT_SOURCE_DIR}/resources/*")
set(resource_outputs)
foreach(rel IN LISTS resource_files)
  set(out "${QUILLMOT_RESOURCE_DIR}/${rel}")
  add_custom_command(OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${PROJECT_SOURCE_DIR}/resources/${rel}" "${out}"
    DEPENDS "${PROJECT_SOURCE_DIR}/resources/${rel}" VERBATIM)
  list(APPEND resource_outputs "${out}")
endforeach()
set(markdown_out "${QUILLMOT_RESOURCE_DIR}/vendor/markdown-it/markdown-it.min.js")
add_custom_command(OUTPUT "${markdown_out}"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${markdown_it_js}" "${markdown_out}"
  DEPENDS "${markdown_it_js}" VERBATIM)
list(APPEND resource_outputs "${markdown_out}")
add_custom_target(quillmot_resources ALL DEPENDS ${resource_outputs})

# System symbols are drawn from Lucide (npm lucide-static, ISC licence): only the icons that
# resources/symbols/symbol-map.tsv names are copied, to share/quillmot/symbols/<icon>.svg.
set(lucide_dir "${PROJECT_SOURCE_DIR}/node_modules/lucide-static/icons")
if(NOT EXISTS "${lucide_dir}")
  message(FATAL_ERROR "lucide-static is missing: run `npm ci` in ${PROJECT_SOURCE_DIR} (scripts/run and scripts/test do).")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/resources/symbols/symbol-map.tsv")
file(STRINGS "${PROJECT_SOURCE_DIR}/resources/symbols/symbol-map.tsv" symbol_lines ENCODING UTF-8 REGEX "^[^#]")
set(symbol_outputs)
foreach(line IN LISTS symbol_lines)
  string(REGEX REPLACE "^[^\t]+\t([^\t]+).*$" "\\1" icon "${line}")
  set(out "${QUILLMOT_RESOURCE_DIR}/symbols/${icon}.svg")
  if(NOT out IN_LIST symbol_outputs)
    if(NOT EXISTS "${lucide_dir}/${icon}.svg")
      message(FATAL_ERROR "symbol-map.tsv names ${icon}, which lucide-static does not have")
    endif()
    add_custom_command(OUTPUT "${out}"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${lucide_dir}/${icon}.svg" "${out}"
      DEPENDS "${lucide_dir}/${icon}.svg" VERBATIM)
    list(APPEND symbol_outputs "${out}")
  endif()
endforeach()
add_custom_target(quillmot_symbols ALL DEPENDS ${symbol_outputs})
add_dependencies(quillmot_resources quillmot_symbols)
