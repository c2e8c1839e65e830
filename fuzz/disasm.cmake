# Instruction bytes through the disassembler, in runs that may hold IT blocks.
tavrik_fuzz_target(fuzz_disasm ${CMAKE_CURRENT_LIST_DIR}/disasm.cpp)
target_link_libraries(fuzz_disasm PRIVATE tavrik_e2_static)
