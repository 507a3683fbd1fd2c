# The delivered settings files: every text key present, the documented option
# defaults, valid UTF-8, and the same keys in every language.
add_executable(delivered_texts_tests delivered_texts_test.cpp ${CMAKE_SOURCE_DIR}/tests/test_util.cpp)
target_link_libraries(delivered_texts_tests PRIVATE pagevault_services GTest::gtest_main)
target_include_directories(delivered_texts_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(delivered_texts_tests PRIVATE PAGEVAULT_DATA_DIR="${CMAKE_SOURCE_DIR}/data")
gtest_discover_tests(delivered_texts_tests)
