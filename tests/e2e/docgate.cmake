# The document gate's scenarios in the real application on demo-page under Xvfb, with and
# without the renderer installed.
foreach(case renderer plain)
  add_test(NAME e2e-docgate-${case}
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/tests/e2e/docgate/docgate.py
                   $<TARGET_FILE:quorvane> ${case})
  set_tests_properties(e2e-docgate-${case} PROPERTIES LABELS e2e TIMEOUT 300)
endforeach()
