# Windows-style modules built as ELF shared objects.
#
# A module carries its resources (string tables, dialog templates, version
# block) in an allocated ELF section named .rsrc, which the win32 layer finds
# through the file's section headers, and may name an entry function that
# LoadLibraryW calls like a DLL entry (the ELF header's e_entry).

# velko_embed_resources(<target> <resource script>)
function(velko_embed_resources target script)
  get_filename_component(abs ${script} ABSOLUTE)
  set(asm ${CMAKE_CURRENT_BINARY_DIR}/${target}_rsrc.S)
  file(WRITE ${asm}.in
"\t.section .rsrc,\"a\",@progbits\n\t.incbin \"@RSRC_FILE@\"\n\t.byte 0\n\t.section .note.GNU-stack,\"\",@progbits\n")
  set(RSRC_FILE ${abs})
  configure_file(${asm}.in ${asm} @ONLY)
  set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${abs})
  target_sources(${target} PRIVATE ${asm})
endfunction()

# velko_add_module(<target> FILE <file name> [DIR <output dir>] [ENTRY <symbol>]
#                  [RESOURCES <script>] [EXPORTS <version script>] SOURCES ...)
function(velko_add_module target)
  cmake_parse_arguments(M "" "FILE;DIR;ENTRY;RESOURCES;EXPORTS" "SOURCES" ${ARGN})
  add_library(${target} SHARED ${M_SOURCES})
  if(NOT M_DIR)
    set(M_DIR ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
  endif()
  get_filename_component(base ${M_FILE} NAME_WLE)
  get_filename_component(ext ${M_FILE} LAST_EXT)
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME ${base} SUFFIX "${ext}"
    LIBRARY_OUTPUT_DIRECTORY ${M_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    NO_SONAME ON)
  if(M_ENTRY)
    target_link_options(${target} PRIVATE "LINKER:-e,${M_ENTRY}")
  endif()
  if(M_RESOURCES)
    velko_embed_resources(${target} ${M_RESOURCES})
  endif()
  if(M_EXPORTS)
    get_filename_component(vs ${M_EXPORTS} ABSOLUTE)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${vs}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${vs})
  endif()
endfunction()
