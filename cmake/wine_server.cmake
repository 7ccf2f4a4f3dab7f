# One Wine server for the whole test run of the win32 tests' prefix (cmake/wine-server): the
# test wine_server_start starts it before the first test that needs it and wine_server_stop ends
# it after the last (the CTest fixture wine_server). The display tests' prefix keeps its server
# for one test at a time instead (cmake/display-run).

# Adds the fixture's two tests; called once.
function(kv_wine_server_fixture prefix)
  add_test(NAME wine_server_start COMMAND ${CMAKE_SOURCE_DIR}/cmake/wine-server start ${prefix})
  set_tests_properties(wine_server_start PROPERTIES FIXTURES_SETUP wine_server)
  add_test(NAME wine_server_stop COMMAND ${CMAKE_SOURCE_DIR}/cmake/wine-server stop ${prefix})
  set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine_server)
endfunction()

# Every test of the calling directory, also those it adds after this call, requires the fixture.
function(kv_wine_tests_share_server)
  cmake_language(DEFER CALL _kv_wine_tests_require_server)
endfunction()

function(_kv_wine_tests_require_server)
  get_property(tests DIRECTORY PROPERTY TESTS)
  list(REMOVE_ITEM tests wine_server_start wine_server_stop)
  foreach(test IN LISTS tests)
    set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED wine_server)
  endforeach()
endfunction()
