# WebDriver may drive the program only in builds configured for it: a build
# as `make run` configures it must not even read $IVLORA_AUTOMATION, while
# this test build (configured with IVLORA_AUTOMATION) does.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DCXX=... -DC=...
#         -DTEST_OBJECT=... -P automation_gate.cmake
set(object_path "src/shell/gtk/CMakeFiles/ivlora.dir/__/__/lib/run_gtk.cpp.o")

function(reads_variable object result)
  file(STRINGS "${object}" hits LIMIT_COUNT 1 REGEX "IVLORA_AUTOMATION")
  if(hits)
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

if(NOT EXISTS "${TEST_OBJECT}")
  message(FATAL_ERROR "the test build's object is missing: ${TEST_OBJECT}")
endif()
reads_variable("${TEST_OBJECT}" in_test_build)
if(NOT in_test_build)
  message(FATAL_ERROR "the test build does not read IVLORA_AUTOMATION")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR}
          -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${C}
          -DCMAKE_BUILD_TYPE=Release -DIVLORA_BUILD_TESTS=OFF -DIVLORA_BUILD_BENCH=OFF
          -DIVLORA_BUILD_FRONTEND=OFF -DIVLORA_TEST_UPDATER=OFF -DIVLORA_AUTOMATION=OFF
  RESULT_VARIABLE configured OUTPUT_QUIET)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configuring a release build failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR} --target ${object_path}
                RESULT_VARIABLE built OUTPUT_QUIET)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "compiling ${object_path} of a release build failed")
endif()
reads_variable("${WORK_DIR}/${object_path}" in_release_build)
file(REMOVE_RECURSE "${WORK_DIR}")
if(in_release_build)
  message(FATAL_ERROR "a release build reads IVLORA_AUTOMATION")
endif()
