# Edition 1's DWARF readers: any input split into .debug_abbrev, .debug_info, .debug_line,
# .debug_frame and .debug_str, parsed by each kind and then asked every question.
tavrik_fuzz_target(fuzz_dwarfreader ${CMAKE_CURRENT_LIST_DIR}/dwarfreader.cpp)
target_link_libraries(fuzz_dwarfreader PRIVATE tavrik_e1_static)
