tavrik_fuzz_target(fuzz_ini ${CMAKE_CURRENT_SOURCE_DIR}/ini.cpp ${PROJECT_SOURCE_DIR}/src/platform/IniDocument.cpp)
