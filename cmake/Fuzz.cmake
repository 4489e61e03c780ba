# yq_add_fuzzer(<name> SOURCES ... [LIBS ...])
# Builds a fuzz target from sources that define LLVMFuzzerTestOneInput. In this build the target
# is linked with a replay driver and a ctest entry replays its seed corpus (<folder>/corpus).
function(yq_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz/bin)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
    add_test(NAME fuzz_replay.${name} COMMAND ${name} ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
    set_tests_properties(fuzz_replay.${name} PROPERTIES TIMEOUT 300)
  endif()
endfunction()
