# Saving a 100 MB document from the page, against a bare WebKitGTK program that takes the same
# text with one async call and writes it plainly.
add_executable(documents-save-floor ${CMAKE_SOURCE_DIR}/bench/documents/save-floor.cpp)
target_link_libraries(documents-save-floor PRIVATE PkgConfig::WEBKIT)
target_include_directories(documents-save-floor PRIVATE ${CMAKE_SOURCE_DIR}/bench/common)
add_custom_target(bench-documents
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/bench/documents/save.py
          $<TARGET_FILE:quorvane> $<TARGET_FILE:documents-save-floor> ${CMAKE_SOURCE_DIR}/demo-page
  DEPENDS quorvane documents-save-floor USES_TERMINAL)
