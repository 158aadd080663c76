# vemlo_add_qtest(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [ENV <VAR=VAL...>])
# Builds one Qt Test executable and registers it with CTest. Widget tests run
# on the offscreen platform; tests labelled "pulse" expect the private sound
# server that scripts/with-test-env starts.
function(vemlo_add_qtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  target_compile_definitions(${name} PRIVATE
      VEMLO_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      VEMLO_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set(env QT_QPA_PLATFORM=offscreen ${T_ENV})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  else()
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  endif()
endfunction()
