# The main loop's worst stall during a 100 MB save, seen by a probe preloaded into the app (the
# shim of the slow-disk tests, with no faults).
add_custom_target(bench-documents-stall
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/bench/documents/stall.py
          $<TARGET_FILE:quorvane> $<TARGET_FILE:quorvane-disk-shim> ${CMAKE_SOURCE_DIR}/demo-page
  DEPENDS quorvane quorvane-disk-shim USES_TERMINAL)
