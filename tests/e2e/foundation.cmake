# The real application's boot and script gates under Xvfb, on demo-page.
foreach(case boot shared-memory update-checks script-data missing-script timeout shot missing-web-root missing-web-root-user)
  add_test(NAME e2e-gate-${case}
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/tests/e2e/foundation/gates.py
                   ${case} $<TARGET_FILE:quorvane>)
  set_tests_properties(e2e-gate-${case} PROPERTIES LABELS e2e TIMEOUT 300)
endforeach()
