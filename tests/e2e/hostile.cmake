# Hostile files, pages and peers against the real application under Xvfb, on demo-page.
foreach(case truncate fifo lines crash menus)
  add_test(NAME e2e-hostile-${case}
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/tests/e2e/hostile/gates.py
                   ${case} $<TARGET_FILE:quorvane>)
  set_tests_properties(e2e-hostile-${case} PROPERTIES LABELS e2e TIMEOUT 300)
endforeach()
foreach(case slow redirects)
  add_test(NAME e2e-hostile-updates-${case}
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/tests/e2e/hostile/updates.py
                   ${case} $<TARGET_FILE:quorvane>)
  set_tests_properties(e2e-hostile-updates-${case} PROPERTIES LABELS e2e TIMEOUT 300)
endforeach()
add_test(NAME e2e-hostile-inspector
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/tests/e2e/hostile/inspector.py
                 $<TARGET_FILE:quorvane>)
set_tests_properties(e2e-hostile-inspector PROPERTIES LABELS e2e TIMEOUT 300)
