# Automation round trips against headless Chromium (Debian's "chromium") on the same page.
# The Puppeteer round trips use the locked library of the driver tests, installed first.
add_custom_target(bench-automation
  COMMAND ${CMAKE_SOURCE_DIR}/tests/e2e/drivers/run-node.sh -e 0
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display ${CMAKE_SOURCE_DIR}/tests/e2e/automation/run-node.sh
          ${CMAKE_SOURCE_DIR}/bench/automation/roundtrip.js $<TARGET_FILE:quorvane> ${CMAKE_SOURCE_DIR}/demo-page
          ${CMAKE_BINARY_DIR}/bench-automation.json
  DEPENDS quorvane
  USES_TERMINAL)
