# The menu gate on demo-page in the real application under Xvfb.
add_test(NAME e2e-menugate
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/tests/e2e/menugate/menugate.py $<TARGET_FILE:quorvane>)
set_tests_properties(e2e-menugate PROPERTIES LABELS e2e TIMEOUT 300)
