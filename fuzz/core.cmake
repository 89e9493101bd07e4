# Page input reaching the core: the menu model and the app scheme's request paths; and the one
# reader every outside JSON text goes through.
quorvane_fuzz_target(fuzz-core-json core/JsonFuzz.cpp quorvane-core)
quorvane_fuzz_target(fuzz-core-menu_model core/MenuModelFuzz.cpp quorvane-core)
quorvane_fuzz_target(fuzz-core-app_files core/AppFilesFuzz.cpp quorvane-core)
