# Documents: the real application binding and saving on demo-page under Xvfb, and the replace
# surviving a kill at any moment.
foreach(case bind-save large stream-open)
  add_test(NAME e2e-documents-${case}
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/tests/e2e/documents/documents.py
                   $<TARGET_FILE:quorvane> ${case})
  set_tests_properties(e2e-documents-${case} PROPERTIES LABELS e2e TIMEOUT 300)
endforeach()
add_test(NAME e2e-documents-user-save
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/tests/e2e/documents/user-save.py
                 $<TARGET_FILE:quorvane>)
set_tests_properties(e2e-documents-user-save PROPERTIES LABELS e2e TIMEOUT 300)
add_test(NAME e2e-documents-user-files
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/tests/e2e/documents/user-files.py
                 $<TARGET_FILE:quorvane>)
set_tests_properties(e2e-documents-user-files PROPERTIES LABELS e2e TIMEOUT 300)
# File ▸ New then Save asks where, never over the document that was open.
add_test(NAME e2e-documents-user-new
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/tests/e2e/documents/user-new.py
                 $<TARGET_FILE:quorvane>)
set_tests_properties(e2e-documents-user-new PROPERTIES LABELS e2e TIMEOUT 300)
# A missing file from the command line and a moved recent document, read through AT-SPI.
add_test(NAME e2e-documents-unopenable
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/documents/unopenable.py
                 $<TARGET_FILE:quorvane>)
set_tests_properties(e2e-documents-unopenable PROPERTIES LABELS e2e TIMEOUT 300)

add_executable(documents-durability ${CMAKE_SOURCE_DIR}/tests/e2e/documents/Durability.cpp)
target_link_libraries(documents-durability PRIVATE quorvane-core)
add_test(NAME documents-durability COMMAND documents-durability ${CMAKE_CURRENT_BINARY_DIR}/durability-work 100)
set_tests_properties(documents-durability PROPERTIES LABELS durability TIMEOUT 600)

# A disk that is slow or refuses chmod below one folder, preloaded into the application.
add_library(quorvane-disk-shim MODULE ${CMAKE_SOURCE_DIR}/tests/e2e/documents/DiskShim.c)
target_link_libraries(quorvane-disk-shim PRIVATE PkgConfig::GLIB)
foreach(case slow chmod-refused)
  add_test(NAME e2e-documents-disk-${case}
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/tests/e2e/documents/slow-disk.py
                   $<TARGET_FILE:quorvane> $<TARGET_FILE:quorvane-disk-shim> ${case})
  set_tests_properties(e2e-documents-disk-${case} PROPERTIES LABELS e2e TIMEOUT 300)
endforeach()

# An export that fills a small disk of its own.
add_test(NAME e2e-documents-full-disk
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/tests/e2e/documents/full-disk.py
                 $<TARGET_FILE:quorvane>)
set_tests_properties(e2e-documents-full-disk PROPERTIES LABELS e2e TIMEOUT 300 SKIP_RETURN_CODE 77)

# A document past the longest text the engine can make.
add_test(NAME e2e-documents-too-large
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/tests/e2e/documents/too-large.py
                 $<TARGET_FILE:quorvane>)
set_tests_properties(e2e-documents-too-large PROPERTIES LABELS e2e TIMEOUT 300)

# A long text that comes over from the page in pieces.
add_test(NAME e2e-documents-pieces
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/tests/e2e/documents/pieces.py
                 $<TARGET_FILE:quorvane>)
set_tests_properties(e2e-documents-pieces PROPERTIES LABELS e2e TIMEOUT 300)
