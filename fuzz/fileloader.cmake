# The program-file loader: any input as a file through every loader operation and the segment walk.
tavrik_fuzz_target(fuzz_fileloader ${CMAKE_CURRENT_LIST_DIR}/fileloader.cpp
  ${PROJECT_SOURCE_DIR}/standins/fileloader/ElfImage.cpp
  ${PROJECT_SOURCE_DIR}/standins/fileloader/LoaderTable.cpp)
target_link_libraries(fuzz_fileloader PRIVATE tavrik_e2_static)
