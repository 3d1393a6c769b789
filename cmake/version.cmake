# dk_version_resource(target file filetype description): the version
# resource of a deliverable, from the project's one version number.
function(dk_version_resource target file filetype description)
  set(DK_FILE ${file})
  set(DK_FILETYPE ${filetype})
  set(DK_DESCRIPTION ${description})
  configure_file(${CMAKE_SOURCE_DIR}/app/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
endfunction()
