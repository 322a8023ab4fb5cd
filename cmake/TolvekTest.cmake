# SPDX-License-Identifier: GPL-3.0-or-later
# tolvek_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One QtTest executable, registered with CTest and run on the offscreen Qt platform.
function(tolvek_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  # CTest's bound is the one that counts: QtTest's own of five minutes per test function
  # would cut a long sweep short on a slow or busy machine, under the sanitizers above all.
  set_tests_properties(${name} PROPERTIES
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=3600000"
                       TIMEOUT 600)
endfunction()
