# Settings file, interface-text lookup, recent lists, skin rotation and the
# folder listing:
# standard library only.
list(APPEND PAGEVAULT_SERVICES_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ini_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/paths.cpp
    ${CMAKE_CURRENT_LIST_DIR}/recent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings_location.cpp
    ${CMAKE_CURRENT_LIST_DIR}/skins.cpp
    ${CMAKE_CURRENT_LIST_DIR}/texts.cpp
)
