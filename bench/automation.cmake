# Automation round trips against headless Chromium (Debian's "chromium") on the same page, and
# Runtime.evaluate against a bare WebKitGTK endpoint, the engine's floor.
# The Puppeteer round trips use the locked library of the driver tests, installed first.
add_executable(evaluate-floor ${CMAKE_SOURCE_DIR}/bench/automation/evaluate-floor.cpp)
target_link_libraries(evaluate-floor PRIVATE PkgConfig::WEBKIT nlohmann_json::nlohmann_json)
add_custom_target(bench-automation
  COMMAND ${CMAKE_COMMAND} -E env QUORVANE_NODE_DIR=${QUORVANE_NODE_DIR} ${CMAKE_SOURCE_DIR}/tests/e2e/drivers/run-node.sh -e 0
  COMMAND ${CMAKE_COMMAND} -E env QUORVANE_NODE_DIR=${QUORVANE_NODE_DIR}
          ${CMAKE_SOURCE_DIR}/scripts/with-display ${CMAKE_SOURCE_DIR}/tests/e2e/automation/run-node.sh
          ${CMAKE_SOURCE_DIR}/bench/automation/roundtrip.js $<TARGET_FILE:quorvane> ${CMAKE_SOURCE_DIR}/demo-page
          ${CMAKE_BINARY_DIR}/bench-automation.json $<TARGET_FILE:evaluate-floor>
  DEPENDS quorvane evaluate-floor
  USES_TERMINAL)
# Spawn to a Puppeteer page that evaluated 1+1, against headless Chromium.
add_custom_target(bench-spawn
  COMMAND ${CMAKE_COMMAND} -E env QUORVANE_NODE_DIR=${QUORVANE_NODE_DIR} ${CMAKE_SOURCE_DIR}/tests/e2e/drivers/run-node.sh -e 0
  COMMAND ${CMAKE_COMMAND} -E env QUORVANE_NODE_DIR=${QUORVANE_NODE_DIR}
          ${CMAKE_SOURCE_DIR}/scripts/with-display ${CMAKE_SOURCE_DIR}/tests/e2e/automation/run-node.sh
          ${CMAKE_SOURCE_DIR}/bench/automation/spawn.js $<TARGET_FILE:quorvane>
  DEPENDS quorvane
  USES_TERMINAL)
# A page's console flood: another client's worst Runtime.evaluate and the page's bridge calls,
# against headless Chromium.
add_custom_target(bench-console-flood
  COMMAND ${CMAKE_COMMAND} -E env QUORVANE_NODE_DIR=${QUORVANE_NODE_DIR}
          ${CMAKE_SOURCE_DIR}/scripts/with-display ${CMAKE_SOURCE_DIR}/tests/e2e/automation/run-node.sh
          ${CMAKE_SOURCE_DIR}/bench/automation/console-flood.js $<TARGET_FILE:quorvane>
  DEPENDS quorvane
  USES_TERMINAL)
