# `make bench` (bench/run) runs every bench-* target that the subsystems define, one after another,
# and prints one summary of their figures; `cmake --build build --target bench-NAME` runs one.
