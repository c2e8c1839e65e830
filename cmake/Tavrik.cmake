# Build-wide settings and the helpers every subsystem, stand-in and test folder uses.

add_compile_options(-Wall -Wextra)
if(TAVRIK_WERROR)
  add_compile_options(-Werror)
endif()
if(TAVRIK_M32)
  add_compile_options(-m32)
  add_link_options(-m32)
endif()
if(TAVRIK_SANITIZE)
  string(REPLACE ";" "," _san "${TAVRIK_SANITIZE}")
  add_compile_options(-fsanitize=${_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_san})
endif()
if(TAVRIK_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

find_package(Threads REQUIRED)

# Folders whose sources go into both editions, and those of edition 1 only.
set(TAVRIK_COMMON_DIRS platform session core simulator disasm dbginfo backends resources)
set(TAVRIK_E1_DIRS dwarf script)

# Shared object named exactly as given (the driver loads "VyxBFL.dll" and friends by file name).
function(tavrik_named_module target file_name)
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX "" OUTPUT_NAME "${file_name}"
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/lib")
endfunction()

# tavrik_add_tests(<name> [EDITIONS 1 2] [LIBS ...] SOURCES ...)
# One GoogleTest executable per edition, linked to that edition's static library.
function(tavrik_add_tests name)
  cmake_parse_arguments(T "" "" "EDITIONS;LIBS;SOURCES" ${ARGN})
  if(NOT T_EDITIONS)
    set(T_EDITIONS 1 2)
  endif()
  foreach(ed IN LISTS T_EDITIONS)
    set(exe ${name}_e${ed})
    add_executable(${exe} ${T_SOURCES})
    target_link_libraries(${exe} PRIVATE tavrik_e${ed}_static tavrik_testsupport ${T_LIBS} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${exe} PRIVATE TAVRIK_EDITION=${ed}
      TAVRIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TAVRIK_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${exe} TEST_PREFIX "e${ed}." DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()
