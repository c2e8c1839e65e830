# SFR description lines: each input line through the driver's line parser and lookup, and the whole
# input through the SFR library's data-file reader.
tavrik_fuzz_target(fuzz_sfrline ${CMAKE_CURRENT_LIST_DIR}/sfrline.cpp
  ${PROJECT_SOURCE_DIR}/standins/sfrlib/SfrDescriptions.cpp)
target_include_directories(fuzz_sfrline PRIVATE ${PROJECT_SOURCE_DIR}/standins/sfrlib)
target_link_libraries(fuzz_sfrline PRIVATE tavrik_e2_static)
