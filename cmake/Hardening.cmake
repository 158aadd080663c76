# Debian's hardening flags (fortify, stack protector, relro and bindnow, PIE)
# as dpkg-buildflags gives them, so that the programs in the package are
# built as Debian builds its own.
option(VEMLO_DEBIAN_HARDENING "Build with the hardening flags of dpkg-buildflags" ON)
include(CheckPIESupported)
check_pie_supported()
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(VEMLO_DEBIAN_HARDENING AND DPKG_BUILDFLAGS)
  set(_vemlo_env ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CFLAGS_MAINT_STRIP=-O2
                 DEB_CXXFLAGS_MAINT_STRIP=-O2)
  foreach(kind CPPFLAGS CXXFLAGS CFLAGS LDFLAGS)
    execute_process(COMMAND ${_vemlo_env} ${DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE _vemlo_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE)
    # The build type chooses optimisation and debug information; paths are
    # not rewritten.
    string(REGEX REPLACE "(^| )-(O[0-9s]|g|ffile-prefix-map=[^ ]*)( |$)" " " _vemlo_${kind} "${_vemlo_${kind}}")
    string(REGEX REPLACE "(^| )-(O[0-9s]|g|ffile-prefix-map=[^ ]*)( |$)" " " _vemlo_${kind} "${_vemlo_${kind}}")
    string(STRIP "${_vemlo_${kind}}" _vemlo_${kind})
  endforeach()
  separate_arguments(_vemlo_cpp UNIX_COMMAND "${_vemlo_CPPFLAGS}")
  separate_arguments(_vemlo_cxx UNIX_COMMAND "${_vemlo_CXXFLAGS}")
  separate_arguments(_vemlo_c UNIX_COMMAND "${_vemlo_CFLAGS}")
  separate_arguments(_vemlo_ld UNIX_COMMAND "${_vemlo_LDFLAGS}")
  foreach(flag IN LISTS _vemlo_cxx)
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:${flag}>)
  endforeach()
  foreach(flag IN LISTS _vemlo_c)
    add_compile_options($<$<COMPILE_LANGUAGE:C>:${flag}>)
  endforeach()
  # _FORTIFY_SOURCE needs an optimised build.
  foreach(flag IN LISTS _vemlo_cpp)
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:${flag}>)
  endforeach()
  add_link_options(${_vemlo_ld})
  message(STATUS "Hardening flags: ${_vemlo_CPPFLAGS} ${_vemlo_CXXFLAGS} | ${_vemlo_LDFLAGS}")
endif()
