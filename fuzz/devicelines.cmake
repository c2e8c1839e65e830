# Device-description lines: any input split into lines, looked up by key and read for memory ranges.
tavrik_fuzz_target(fuzz_devicelines ${CMAKE_CURRENT_LIST_DIR}/devicelines.cpp)
target_link_libraries(fuzz_devicelines PRIVATE tavrik_e2_static)
