# The automation server driven by a standard DevTools-protocol client (installed from npm at a
# locked version by the tests themselves), under Xvfb against the real application.
foreach(case client page-error load security input hostile hostile-page answers sessions keys)
  add_test(NAME e2e-automation-${case}
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display ${CMAKE_SOURCE_DIR}/tests/e2e/automation/run-node.sh
                   ${CMAKE_SOURCE_DIR}/tests/e2e/automation/${case}.test.js $<TARGET_FILE:quorvane> ${CMAKE_SOURCE_DIR}/demo-page)
  set_tests_properties(e2e-automation-${case} PROPERTIES LABELS e2e TIMEOUT 300
                        ENVIRONMENT QUORVANE_NODE_DIR=${QUORVANE_NODE_DIR})
endforeach()

# The automation libraries people use (installed from npm at locked versions by the tests; they
# download no browser), each driving the application's page through a whole flow.
foreach(case puppeteer playwright cookies pointer files strict console frames frames-hidden
             drag screenshots aria
             navigation emulation touch
             lifecycle responses)
  add_test(NAME e2e-drivers-${case}
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display ${CMAKE_SOURCE_DIR}/tests/e2e/drivers/run-node.sh
                   ${CMAKE_SOURCE_DIR}/tests/e2e/drivers/${case}.test.js $<TARGET_FILE:quorvane>)
  set_tests_properties(e2e-drivers-${case} PROPERTIES LABELS e2e TIMEOUT 300
                        ENVIRONMENT QUORVANE_NODE_DIR=${QUORVANE_NODE_DIR})
endforeach()
