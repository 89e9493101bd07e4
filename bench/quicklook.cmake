# The thumb scan against memchr and simdjson on a generated 1 GiB document.
find_package(benchmark REQUIRED)
find_package(simdjson REQUIRED)
add_executable(bench-quicklook-scan ${CMAKE_SOURCE_DIR}/bench/quicklook/ScanBench.cpp)
target_compile_options(bench-quicklook-scan PRIVATE -O3)
target_link_libraries(bench-quicklook-scan PRIVATE quorvane-quicklook benchmark::benchmark simdjson::simdjson nlohmann_json::nlohmann_json)
add_custom_target(bench-quicklook
  COMMAND bench-quicklook-scan
  DEPENDS bench-quicklook-scan
  USES_TERMINAL)

# Peak memory of the thumbnail programs on the costliest documents, and tumbler on a 100 MB one.
add_custom_target(bench-quicklook-thumbnail
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/bench/quicklook/thumbnail.py ${CMAKE_BINARY_DIR}
          $<TARGET_FILE:quorvane-thumbnailer> $<TARGET_FILE:quorvane-preview> $<TARGET_FILE:quicklook-peak>
          ${CMAKE_SOURCE_DIR}/tests/e2e/quicklook/consumers.py
  DEPENDS quorvane-thumbnailer quorvane-preview quicklook-peak USES_TERMINAL)
