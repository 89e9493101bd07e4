# The thumbnail integration installed into a temporary prefix and run as the
# desktop runs it.
add_executable(quicklook-e2e-probe ${CMAKE_SOURCE_DIR}/tests/e2e/quicklook/QuickLookProbe.cpp)
target_link_libraries(quicklook-e2e-probe PRIVATE PkgConfig::PIXBUF PkgConfig::GLIB)
add_test(NAME quicklook-install
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/quicklook/install-test.sh
          ${CMAKE_BINARY_DIR} $<TARGET_FILE:quicklook-e2e-probe>)
set_tests_properties(quicklook-install PROPERTIES LABELS e2e TIMEOUT 120)
