# Fails, naming each file and line, when a source folder includes what its layer
# may not use:
#   src/store     store headers and the standard and system C/C++ headers only
#                 (no Qt, no other folder of the program, no other library)
#   src/services  nothing of workspace/, items/ or cli/
#   src/cli       nothing of services/, workspace/ or items/, and no Qt
# Usage: cmake -DSOURCE_DIR=<the src folder> -P check_includes.cmake

if(NOT IS_DIRECTORY "${SOURCE_DIR}/store")
    message(FATAL_ERROR "SOURCE_DIR must name the src folder; got '${SOURCE_DIR}'")
endif()

set(offences 0)

# Reports "file:line: #include ... (why)" and counts it.
function(offend file line include why)
    file(RELATIVE_PATH shown "${SOURCE_DIR}/.." "${file}")
    message("${shown}:${line}: ${include} (${why})")
    math(EXPR n "${offences} + 1")
    set(offences ${n} PARENT_SCOPE)
endfunction()

# Calls check_one(file line target angled) for every #include of the files under folder.
macro(scan folder)
    file(GLOB_RECURSE files LIST_DIRECTORIES false "${SOURCE_DIR}/${folder}/*")
    list(SORT files)
    foreach(file IN LISTS files)
        if(NOT file MATCHES "\\.(h|hpp|cpp|cc|ui)$")
            continue()
        endif()
        file(STRINGS "${file}" lines)
        set(number 0)
        foreach(text IN LISTS lines)
            math(EXPR number "${number} + 1")
            if(text MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"]")
                check_one("${file}" ${number} "${CMAKE_MATCH_2}" "${CMAKE_MATCH_1}")
            elseif(text MATCHES "<header>([^<]*)</header>")
                check_one("${file}" ${number} "${CMAKE_MATCH_1}" "\"")
            endif()
        endforeach()
    endforeach()
endmacro()

# A standard C++ header (<vector>) or a C or system header (<cstdio>, <unistd.h>,
# <sys/stat.h>); Qt's headers begin with a capital Q.
function(is_standard header result)
    if(header MATCHES "^[a-z_]+$" OR header MATCHES "^(sys/)?[a-z0-9_]+\\.h$")
        set(${result} TRUE PARENT_SCOPE)
    else()
        set(${result} FALSE PARENT_SCOPE)
    endif()
endfunction()

function(check_one file line header bracket)
    if(bracket STREQUAL "<")
        set(shown "#include <${header}>")
    else()
        set(shown "#include \"${header}\"")
    endif()
    if(layer STREQUAL "store")
        if(bracket STREQUAL "<")
            is_standard("${header}" ok)
            if(NOT ok)
                offend("${file}" ${line} "${shown}" "the store uses the standard library only")
            endif()
        else()
            # "store/x.h" or a header beside the file, inside the store.
            get_filename_component(here "${file}" DIRECTORY)
            get_filename_component(beside "${here}/${header}" ABSOLUTE)
            get_filename_component(from_src "${SOURCE_DIR}/${header}" ABSOLUTE)
            set(store "${SOURCE_DIR}/store/")
            string(FIND "${beside}" "${store}" at_beside)
            string(FIND "${from_src}" "${store}" at_src)
            if(NOT ((EXISTS "${beside}" AND at_beside EQUAL 0) OR at_src EQUAL 0))
                offend("${file}" ${line} "${shown}" "the store includes only its own headers")
            endif()
        endif()
    elseif(layer STREQUAL "services")
        if(header MATCHES "^(workspace|items|cli)/")
            offend("${file}" ${line} "${shown}" "services do not use the windows or the CLI")
        endif()
    elseif(layer STREQUAL "cli")
        if(header MATCHES "^(services|workspace|items)/")
            offend("${file}" ${line} "${shown}" "the CLI uses the store only")
        elseif(bracket STREQUAL "<" AND header MATCHES "^Q")
            offend("${file}" ${line} "${shown}" "the CLI does not use Qt")
        endif()
    endif()
    set(offences ${offences} PARENT_SCOPE)
endfunction()

foreach(layer IN ITEMS store services cli)
    scan(${layer})
endforeach()

if(offences GREATER 0)
    message(FATAL_ERROR "${offences} include(s) reach outside their layer (see above)")
endif()
message("Every include stays inside its layer.")
