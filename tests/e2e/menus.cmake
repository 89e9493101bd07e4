# The menu bar, choosing from it and Help search, in the real application under Xvfb.
add_test(NAME e2e-menus
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/tests/e2e/menus/check-menus.py $<TARGET_FILE:quorvane>)
set_tests_properties(e2e-menus PROPERTIES LABELS e2e TIMEOUT 300)
# The Search Commands popover through AT-SPI, as a screen reader reads it.
add_test(NAME e2e-menus-search-accessibility
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/menus/search-a11y.py $<TARGET_FILE:quorvane>)
set_tests_properties(e2e-menus-search-accessibility PROPERTIES LABELS e2e TIMEOUT 180)
