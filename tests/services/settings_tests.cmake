# Tests of the settings file, interface texts, recent lists and skin rotation.
add_executable(settings_tests
    ${CMAKE_CURRENT_LIST_DIR}/ini_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/recent_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/skins_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/test_util.cpp
)
target_link_libraries(settings_tests PRIVATE pagevault_services GTest::gtest_main)
target_include_directories(settings_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
gtest_discover_tests(settings_tests)
