# Renders every window into a fresh temporary folder and checks the pictures:
# the program succeeds (every caption fits, no picture blank or of the wrong
# size), each window of each language and skin has exactly one picture, and
# each PNG file is as wide and high as the program says it drew.
# Usage: cmake -DPROGRAM=<pagevault-render-windows> -P render_windows_test.cmake

execute_process(COMMAND mktemp -d OUTPUT_VARIABLE out OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE made)
if(NOT made EQUAL 0)
    message(FATAL_ERROR "cannot make a temporary folder")
endif()

execute_process(COMMAND "${PROGRAM}" "${out}" RESULT_VARIABLE result OUTPUT_VARIABLE said
                ERROR_VARIABLE complaints)
message("${complaints}")
set(faults)
if(NOT result EQUAL 0)
    list(APPEND faults "the program ended with ${result}")
endif()

set(windows messbox-question messbox-error messbox-long messbox-information
    password-mode1 password-mode2 wait wait-progress options-tab1 options-tab2 options-tab3 about
    properties-folder properties-page bookmark memo main main-page main-gbk find-bookmarks
    find-search find-recent find-text quickhelp-page1)
file(GLOB pictures RELATIVE "${out}" "${out}/*")
foreach(variant en-skin0 en-skin1 zh-skin0 zh-skin1)
    foreach(window IN LISTS windows)
        list(FIND pictures "${variant}-${window}.png" at)
        if(at LESS 0)
            list(APPEND faults "no picture ${variant}-${window}.png")
        else()
            list(REMOVE_AT pictures ${at})
        endif()
    endforeach()
    # The last page of the quick help, whose number comes from the texts.
    set(rest ${pictures})
    list(FILTER rest EXCLUDE REGEX "^${variant}-quickhelp-page([2-9]|[1-9][0-9]+)\\.png$")
    list(LENGTH pictures before)
    list(LENGTH rest after)
    math(EXPR last "${before} - ${after}")
    if(NOT last EQUAL 1)
        list(APPEND faults "${last} pictures of the last quick help page for ${variant}")
    endif()
    set(pictures ${rest})
endforeach()
foreach(extra IN LISTS pictures)
    list(APPEND faults "an unexpected file ${extra}")
endforeach()

# PNG: 8 bytes of signature, then the IHDR chunk: length, type, width, height.
file(GLOB written "${out}/*.png")
foreach(path IN LISTS written)
    get_filename_component(name "${path}" NAME)
    file(READ "${path}" head LIMIT 24 HEX)
    string(LENGTH "${head}" size)
    if(size EQUAL 48)
        string(SUBSTRING "${head}" 0 32 start)
    else()
        set(start "")
    endif()
    if(NOT start STREQUAL "89504e470d0a1a0a0000000d49484452")
        list(APPEND faults "${name} is no PNG file")
        continue()
    endif()
    string(SUBSTRING "${head}" 32 8 width)
    string(SUBSTRING "${head}" 40 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    string(FIND "${said}" "Rendered ${path} ${width}x${height}\n" reported)
    if(reported LESS 0)
        list(APPEND faults "${name} is ${width}x${height}, not the size the window was drawn at")
    endif()
endforeach()

file(REMOVE_RECURSE "${out}")
if(faults)
    string(REPLACE ";" "\n  " faults "${faults}")
    message(FATAL_ERROR "The rendered windows fall short:\n  ${faults}")
endif()
message("Every window rendered and checked.")
