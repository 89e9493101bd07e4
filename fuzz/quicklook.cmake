# Documents from anywhere reach the thumbnailer: the scan, the decode and the
# image decoder are fuzzed over whole files, the EXIF orientation reader on its own.
quorvane_fuzz_target(fuzz-quicklook-thumb quicklook/ThumbFuzz.cpp quorvane-quicklook)
quorvane_fuzz_target(fuzz-quicklook-image quicklook/ImageFuzz.cpp quorvane-quicklook)
quorvane_fuzz_target(fuzz-quicklook-exif quicklook/ExifFuzz.cpp quorvane-quicklook)
