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

# vemlo_add_pipewire_run(<test>)
# Registers "<test>_pipewire": the same test executable once more, inside a
# private PipeWire server (pipewire-pulse, wireplumber) that it starts for
# itself through scripts/with-test-env, so it needs no lock on the shared
# server's defaults. Label "pipewire".
function(vemlo_add_pipewire_run name)
  add_test(NAME ${name}_pipewire
      COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-test-env $<TARGET_FILE:${name}>)
  set_tests_properties(${name}_pipewire PROPERTIES
      ENVIRONMENT "VEMLO_SOUND_SERVER=pipewire;QT_QPA_PLATFORM=offscreen"
      LABELS "pipewire"
      TIMEOUT 300)
endfunction()
