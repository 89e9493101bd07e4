# A Wayland subset of the end-to-end tests, under weston: its headless backend, which has no seat,
# and (boot only) nested in Xvfb, whose keyboard and pointer give it one. The same scripts as
# under X11; the automation tests drive the page with synthesized input and take screenshots.
set(QUORVANE_WAYLAND ${CMAKE_SOURCE_DIR}/scripts/with-wayland)
foreach(case boot script-data shot)
  add_test(NAME e2e-wayland-gate-${case}
           COMMAND ${QUORVANE_WAYLAND} python3 ${CMAKE_SOURCE_DIR}/tests/e2e/foundation/gates.py ${case} $<TARGET_FILE:quorvane>)
  set_tests_properties(e2e-wayland-gate-${case} PROPERTIES LABELS "e2e;wayland" TIMEOUT 300)
endforeach()
add_test(NAME e2e-wayland-seat-gate-boot
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display ${QUORVANE_WAYLAND} --seat
                 python3 ${CMAKE_SOURCE_DIR}/tests/e2e/foundation/gates.py boot $<TARGET_FILE:quorvane>)
add_test(NAME e2e-wayland-documents-bind-save
         COMMAND ${QUORVANE_WAYLAND} python3 ${CMAKE_SOURCE_DIR}/tests/e2e/documents/documents.py
                 $<TARGET_FILE:quorvane> bind-save)
set_tests_properties(e2e-wayland-seat-gate-boot e2e-wayland-documents-bind-save PROPERTIES LABELS "e2e;wayland" TIMEOUT 300)
# Touches: refused without a seat, taken with one.
add_test(NAME e2e-wayland-drivers-touch
         COMMAND ${QUORVANE_WAYLAND} ${CMAKE_SOURCE_DIR}/tests/e2e/drivers/run-node.sh
                 ${CMAKE_SOURCE_DIR}/tests/e2e/drivers/touch.test.js $<TARGET_FILE:quorvane>)
add_test(NAME e2e-wayland-seat-drivers-touch
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display ${QUORVANE_WAYLAND} --seat
                 ${CMAKE_SOURCE_DIR}/tests/e2e/drivers/run-node.sh
                 ${CMAKE_SOURCE_DIR}/tests/e2e/drivers/touch.test.js $<TARGET_FILE:quorvane>)
set_tests_properties(e2e-wayland-drivers-touch e2e-wayland-seat-drivers-touch PROPERTIES LABELS "e2e;wayland"
                     TIMEOUT 300 ENVIRONMENT QUORVANE_NODE_DIR=${QUORVANE_NODE_DIR})
foreach(case client input)
  add_test(NAME e2e-wayland-automation-${case}
           COMMAND ${QUORVANE_WAYLAND} ${CMAKE_SOURCE_DIR}/tests/e2e/automation/run-node.sh
                   ${CMAKE_SOURCE_DIR}/tests/e2e/automation/${case}.test.js $<TARGET_FILE:quorvane> ${CMAKE_SOURCE_DIR}/demo-page)
  set_tests_properties(e2e-wayland-automation-${case} PROPERTIES LABELS "e2e;wayland" TIMEOUT 300
                      ENVIRONMENT QUORVANE_NODE_DIR=${QUORVANE_NODE_DIR})
endforeach()
