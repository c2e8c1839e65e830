# The debug-information library: any input as a program file through loading, line, symbol,
# call-stack and variable questions (target reads answer a fixed pattern).
if(TARGET brevan_core)
  tavrik_fuzz_target(fuzz_dbginfolib ${CMAKE_CURRENT_LIST_DIR}/dbginfolib.cpp)
  target_link_libraries(fuzz_dbginfolib PRIVATE brevan_core)
endif()
