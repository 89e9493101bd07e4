# Saving a 100 MB document from the page, against a bare WebKitGTK program that takes the same
# text with one async call and writes it plainly.
add_executable(documents-save-floor ${CMAKE_SOURCE_DIR}/bench/documents/save-floor.cpp)
target_link_libraries(documents-save-floor PRIVATE PkgConfig::WEBKIT)
target_include_directories(documents-save-floor PRIVATE ${CMAKE_SOURCE_DIR}/bench/common)
add_custom_target(bench-documents
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/bench/documents/save.py
          $<TARGET_FILE:quorvane> $<TARGET_FILE:documents-save-floor> ${CMAKE_SOURCE_DIR}/demo-page
  DEPENDS quorvane documents-save-floor USES_TERMINAL)

# Opening a 300 MB document through the app's open path, against a bare WebKitGTK program that
# streams the same file through a bare custom scheme into the same page, with the same fetch.
add_executable(documents-open-floor ${CMAKE_SOURCE_DIR}/bench/documents/open-floor.cpp)
target_link_libraries(documents-open-floor PRIVATE PkgConfig::WEBKIT)
# The app's own open script, so both sides run the same text.
target_include_directories(documents-open-floor PRIVATE ${CMAKE_SOURCE_DIR}/bench/common ${CMAKE_SOURCE_DIR}/src)
# Both also against a plain read of the file in C, at 300 MB and at 1 GB.
add_executable(documents-read-floor ${CMAKE_SOURCE_DIR}/bench/documents/read-floor.cpp)
add_custom_target(bench-documents-open
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/bench/documents/open.py
          $<TARGET_FILE:quorvane> $<TARGET_FILE:documents-open-floor> ${CMAKE_SOURCE_DIR}/demo-page
          $<TARGET_FILE:documents-read-floor>
  DEPENDS quorvane documents-open-floor documents-read-floor USES_TERMINAL)

# The UI process's anonymous memory per save, saves spaced past the engine's idle time.
add_custom_target(bench-documents-leak
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/bench/documents/save-leak.py
          $<TARGET_FILE:quorvane> ${CMAKE_SOURCE_DIR}/demo-page
  DEPENDS quorvane USES_TERMINAL)
