# The list of interface text keys, and the delivered settings files (English and
# Simplified Chinese) copied beside the built programs, where the program looks for
# its settings and texts. The copies are refreshed whenever a delivered file changes.
list(APPEND PAGEVAULT_SERVICES_SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_keys.cpp)

foreach(pagevault_language IN ITEMS en zh)
    foreach(pagevault_program_dir IN ITEMS ${CMAKE_BINARY_DIR}/src/cli ${CMAKE_BINARY_DIR}/src)
        configure_file(${CMAKE_SOURCE_DIR}/data/Pagevault.${pagevault_language}.ini
                       ${pagevault_program_dir}/Pagevault.${pagevault_language}.ini COPYONLY)
    endforeach()
endforeach()
