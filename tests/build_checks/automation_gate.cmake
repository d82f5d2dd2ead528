# WebDriver may drive the program only in builds configured for it: a build
# as `make run` configures it must not even read $IVLORA_AUTOMATION, while
# this test build (configured with IVLORA_AUTOMATION) does. Likewise WebKit's
# inspector: the build as `make run` configures it clears both of its
# address variables at start, and only a build configured for automation
# leaves them alone.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DCXX=... -DC=...
#         -DTEST_OBJECT=... -P automation_gate.cmake
set(object_path "src/shell/gtk/CMakeFiles/ivlora.dir/__/__/lib/run_gtk.cpp.o")

set(inspector_variables WEBKIT_INSPECTOR_SERVER WEBKIT_INSPECTOR_HTTP_SERVER)

# Whether `object` names `variable`.
function(names_variable object variable result)
  file(STRINGS "${object}" hits LIMIT_COUNT 1 REGEX "${variable}")
  if(hits)
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(reads_variable object result)
  names_variable("${object}" IVLORA_AUTOMATION found)
  set(${result} ${found} PARENT_SCOPE)
endfunction()

if(NOT EXISTS "${TEST_OBJECT}")
  message(FATAL_ERROR "the test build's object is missing: ${TEST_OBJECT}")
endif()
reads_variable("${TEST_OBJECT}" in_test_build)
if(NOT in_test_build)
  message(FATAL_ERROR "the test build does not read IVLORA_AUTOMATION")
endif()
foreach(variable ${inspector_variables})
  names_variable("${TEST_OBJECT}" ${variable} cleared)
  if(cleared)
    message(FATAL_ERROR "the test build clears ${variable}, which only builds without automation do")
  endif()
endforeach()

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
set(left_alone)
foreach(variable ${inspector_variables})
  names_variable("${WORK_DIR}/${object_path}" ${variable} cleared)
  if(NOT cleared)
    list(APPEND left_alone ${variable})
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
if(in_release_build)
  message(FATAL_ERROR "a release build reads IVLORA_AUTOMATION")
endif()
if(left_alone)
  message(FATAL_ERROR "a release build leaves WebKit's inspector open: it does not clear ${left_alone}")
endif()
