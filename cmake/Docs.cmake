# The manual pages of the three programs, and the copyright and changelog that a Debian package
# carries in share/doc/quorvane; installed compressed, as Debian wants them.
find_program(QUORVANE_GZIP gzip REQUIRED)
set(QUORVANE_DOCS)
foreach(doc man/quorvane.1 man/quorvane-thumbnailer.1 man/quorvane-preview.1 doc/changelog)
  get_filename_component(name ${doc} NAME)
  set(source ${CMAKE_SOURCE_DIR}/data/${doc})
  if(name STREQUAL "changelog")
    set(source ${source}.in)
  endif()
  configure_file(${source} ${CMAKE_BINARY_DIR}/docs/${name} @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/docs/${name}.gz
                     COMMAND ${QUORVANE_GZIP} -9nkf ${CMAKE_BINARY_DIR}/docs/${name}
                     DEPENDS ${CMAKE_BINARY_DIR}/docs/${name} VERBATIM)
  list(APPEND QUORVANE_DOCS ${CMAKE_BINARY_DIR}/docs/${name}.gz)
endforeach()
add_custom_target(quorvane-docs ALL DEPENDS ${QUORVANE_DOCS})

install(FILES ${CMAKE_BINARY_DIR}/docs/quorvane.1.gz ${CMAKE_BINARY_DIR}/docs/quorvane-thumbnailer.1.gz
              ${CMAKE_BINARY_DIR}/docs/quorvane-preview.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/data/doc/copyright ${CMAKE_BINARY_DIR}/docs/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvane)
