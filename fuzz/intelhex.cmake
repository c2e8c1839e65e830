# The Intel HEX reader: any input as a HEX file, through the download list and edition 1's runs.
tavrik_fuzz_target(fuzz_intelhex ${CMAKE_CURRENT_LIST_DIR}/intelhex.cpp)
target_link_libraries(fuzz_intelhex PRIVATE tavrik_e2_static)
