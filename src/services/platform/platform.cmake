# The platform layer: trash, editor command, processes, window titles, the private
# temporary folder and the file association, on Qt Core, X11 and POSIX.
find_package(Qt6 REQUIRED COMPONENTS Core)
find_package(X11 REQUIRED)
find_package(Threads REQUIRED)

list(APPEND PAGEVAULT_SERVICES_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/association.cpp
    ${CMAKE_CURRENT_LIST_DIR}/editor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_util.cpp
    ${CMAKE_CURRENT_LIST_DIR}/process.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tempdir.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trash.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windows.cpp
)
list(APPEND PAGEVAULT_SERVICES_LIBS Qt6::Core X11::X11 Threads::Threads)
