# The menu bar, choosing from it and Help search, in the real application under Xvfb.
add_test(NAME e2e-menus
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/tests/e2e/menus/check-menus.py $<TARGET_FILE:quorvane>)
set_tests_properties(e2e-menus PROPERTIES LABELS e2e TIMEOUT 300)
