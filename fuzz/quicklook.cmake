# Documents from anywhere reach the thumbnailer: the scan, the decode and the
# image decoder are fuzzed over whole files.
foreach(target thumb image)
  if(target STREQUAL thumb)
    set(source ThumbFuzz.cpp)
  else()
    set(source ImageFuzz.cpp)
  endif()
  add_executable(fuzz-quicklook-${target} ${CMAKE_SOURCE_DIR}/fuzz/quicklook/${source})
  target_compile_options(fuzz-quicklook-${target} PRIVATE -fsanitize=fuzzer,address -fno-omit-frame-pointer)
  target_link_options(fuzz-quicklook-${target} PRIVATE -fsanitize=fuzzer,address)
  target_link_libraries(fuzz-quicklook-${target} PRIVATE quorvane-quicklook)
endforeach()
