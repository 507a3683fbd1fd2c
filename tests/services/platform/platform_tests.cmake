# Tests of the platform layer. The window test starts its own Xvfb server.
add_executable(platform_tests
    ${CMAKE_CURRENT_LIST_DIR}/association_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/editor_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/process_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tempdir_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trash_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windows_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/test_util.cpp
)
target_link_libraries(platform_tests PRIVATE pagevault_services GTest::gtest_main)
target_include_directories(platform_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
set_target_properties(platform_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/platform)
gtest_discover_tests(platform_tests)
