# The bridge round trip against a bare WebKitGTK message handler with reply.
add_executable(bridge-floor ${CMAKE_SOURCE_DIR}/bench/bridge/bridge-floor.cpp)
target_link_libraries(bridge-floor PRIVATE PkgConfig::WEBKIT)
add_custom_target(bench-bridge
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/bench/bridge/bridge.py
          $<TARGET_FILE:quorvane> $<TARGET_FILE:bridge-floor> ${CMAKE_SOURCE_DIR}/demo-page
  DEPENDS quorvane bridge-floor USES_TERMINAL)
