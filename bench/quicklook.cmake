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
