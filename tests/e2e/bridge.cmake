# The native bridge, the boot handshake, crash recovery and the window look, under Xvfb.
foreach(case errors clipboard mismatch crash theme)
  add_test(NAME e2e-bridge-${case}
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/tests/e2e/bridge/bridge.py
                   ${case} $<TARGET_FILE:quorvane>)
  set_tests_properties(e2e-bridge-${case} PROPERTIES LABELS e2e TIMEOUT 300)
endforeach()
