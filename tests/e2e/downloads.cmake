# Panels, navigation policy, downloads, exports and renderer sends of the real application on
# demo-page under Xvfb.
foreach(case gate user)
  add_test(NAME e2e-downloads-${case}
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/tests/e2e/downloads/downloads.py
                   $<TARGET_FILE:quorvane> ${case})
  set_tests_properties(e2e-downloads-${case} PROPERTIES LABELS e2e TIMEOUT 300)
endforeach()
# "Export parts" in a user run: one Save panel for the whole batch.
add_test(NAME e2e-downloads-export-batch
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/downloads/export-batch.py
                 $<TARGET_FILE:quorvane>)
set_tests_properties(e2e-downloads-export-batch PROPERTIES LABELS e2e TIMEOUT 300)
