# The menu gate on demo-page in the real application under Xvfb; once more with a test-only
# preload that has the desktop render the Curve menu empty, where the gate must fail.
add_library(empty-menu-preload MODULE ${CMAKE_SOURCE_DIR}/tests/e2e/menugate/empty-menu.c)
target_link_libraries(empty-menu-preload PRIVATE PkgConfig::WEBKIT ${CMAKE_DL_LIBS})
add_test(NAME e2e-menugate
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/tests/e2e/menugate/menugate.py $<TARGET_FILE:quorvane>
          $<TARGET_FILE:empty-menu-preload>)
set_tests_properties(e2e-menugate PROPERTIES LABELS e2e TIMEOUT 300)
