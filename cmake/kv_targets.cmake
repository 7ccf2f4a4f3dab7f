# Subsystem libraries. A subsystem is a folder of sources; the platform files beside the portable
# ones are chosen by name: foo_win32.cpp and files under win32/ only for Windows, foo_posix.cpp
# and files under posix/ only for the POSIX port.
function(kv_platform_sources out dir)
  set(pattern "*.cpp")
  if(ARGC GREATER 2)
    set(pattern "${ARGV2}")
  endif()
  file(GLOB_RECURSE all CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
    ${CMAKE_SOURCE_DIR}/${dir}/${pattern})
  set(kept)
  foreach(file IN LISTS all)
    if(file MATCHES "(_win32\\.cpp$|/win32/)")
      if(WIN32)
        list(APPEND kept ${CMAKE_SOURCE_DIR}/${file})
      endif()
    elseif(file MATCHES "(_posix\\.cpp$|/posix/)")
      if(NOT WIN32)
        list(APPEND kept ${CMAKE_SOURCE_DIR}/${file})
      endif()
    else()
      list(APPEND kept ${CMAKE_SOURCE_DIR}/${file})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# kv_add_subsystem(base) builds the static library kv_base from base/.
function(kv_add_subsystem dir)
  kv_platform_sources(sources ${dir})
  add_library(kv_${dir} STATIC ${sources})
  target_link_libraries(kv_${dir} PUBLIC kv_flags)
  target_compile_options(kv_${dir} PRIVATE -fno-exceptions)
  if(WIN32)
    # No exception passes through our code: the stub carries no unwind tables for it.
    target_compile_options(kv_${dir} PRIVATE -fno-asynchronous-unwind-tables -fno-unwind-tables)
  endif()
endfunction()

# kv_add_test_binary(base LIBS...) builds tests/base/*_test*.cpp into base_tests and registers it.
function(kv_add_test_binary name)
  kv_platform_sources(sources tests/${name} "*_test*.cpp")
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE kv_flags ${ARGN} kv_gtest_main)
  kv_register_test(${name}_tests ${name}_tests)
endfunction()
