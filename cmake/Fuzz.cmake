# yq_add_fuzzer(<name> SOURCES ... [LIBS ...] [RUNS <count>])
# Builds a fuzz target from sources that define LLVMFuzzerTestOneInput.
# - Normal build: the target is linked with a replay driver and the ctest entry
#   fuzz_replay.<name> replays its seed corpus (<folder>/corpus).
# - YQ_FUZZ build (clang): the target is a libFuzzer program. fuzz_replay.<name> runs the seed
#   corpus once, and fuzz_run.<name> fuzzes from it for a fixed number of inputs (RUNS, default
#   YQ_FUZZ_RUNS) with a fixed seed; a crash, leak, time-out or sanitizer report fails either.
#   The programs are <build>/fuzz/bin/<name>; new inputs go to <build>/fuzz/bin/<name>.work,
#   findings to <build>/fuzz/bin/<name>.artifacts/.
# Every target is also a dependency of the custom target yq_fuzzers.
set(YQ_FUZZ_RUNS 20000 CACHE STRING "Inputs of the fixed fuzz run of each target")
set(YQ_FUZZ_SEED 1 CACHE STRING "Seed of the fixed fuzz runs")
set(YQ_FUZZ_MAX_LEN 4096 CACHE STRING "Longest input of the fixed fuzz runs")

if(NOT TARGET yq_fuzzers)
  add_custom_target(yq_fuzzers)
endif()

function(yq_add_fuzzer name)
  cmake_parse_arguments(ARG "" "RUNS" "SOURCES;LIBS" ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
  # (not <build>/fuzz itself: that is where the target folders build)
  set(out ${CMAKE_BINARY_DIR}/fuzz/bin)
  if(YQ_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${out})
  add_dependencies(yq_fuzzers ${name})
  if(NOT EXISTS ${corpus})
    return()
  endif()
  if(NOT YQ_FUZZ)
    add_test(NAME fuzz_replay.${name} COMMAND ${name} ${corpus})
    set_tests_properties(fuzz_replay.${name} PROPERTIES TIMEOUT 300
                         ENVIRONMENT "${YQ_TEST_ENVIRONMENT}")
    return()
  endif()
  set(runs ${YQ_FUZZ_RUNS})
  if(ARG_RUNS)
    set(runs ${ARG_RUNS})
  endif()
  set(work ${out}/${name}.work)
  set(artifacts ${out}/${name}.artifacts)
  file(MAKE_DIRECTORY ${artifacts})
  set(common -timeout=20 -rss_limit_mb=2048 -error_exitcode=77 -timeout_exitcode=78
             -artifact_prefix=${artifacts}/ -print_final_stats=1)
  add_test(NAME fuzz_replay.${name} COMMAND ${name} ${common} -runs=0 ${corpus})
  # The work folder (emptied first) is the first corpus folder, so that libFuzzer writes what it
  # finds there, not into the tree.
  add_test(NAME fuzz_run.${name}
           COMMAND ${CMAKE_SOURCE_DIR}/cmake/fuzz-run.sh $<TARGET_FILE:${name}> ${work}
                   ${common} -runs=${runs} -seed=${YQ_FUZZ_SEED} -max_len=${YQ_FUZZ_MAX_LEN}
                   ${work} ${corpus})
  set_tests_properties(fuzz_replay.${name} fuzz_run.${name} PROPERTIES TIMEOUT 600)
endfunction()
