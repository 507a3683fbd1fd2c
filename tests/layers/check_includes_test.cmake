# The include check itself: on a small source tree with one fault per rule (and
# allowed includes beside them) it fails and names exactly the faulty lines.
# Usage: cmake -DCHECKER=<check_includes.cmake> -P check_includes_test.cmake

execute_process(COMMAND mktemp -d OUTPUT_VARIABLE work OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE made)
if(NOT made EQUAL 0)
    message(FATAL_ERROR "cannot make a temporary folder")
endif()
set(src "${work}/src")

file(WRITE "${src}/store/good.h" "#pragma once\n#include <vector>\n#include <sys/stat.h>\n")
file(WRITE "${src}/store/good.cpp"
     "#include \"good.h\"\n#include \"store/good.h\"\n#include <cstdio>\n#include <unistd.h>\n")
file(WRITE "${src}/store/bad.cpp"
     "#include \"good.h\"\n#include \"services/paths.h\"\n#include <QString>\n"
     "  #  include <nlohmann/json.hpp>\n#include \"../workspace/globals.h\"\n")
file(WRITE "${src}/services/ok.cpp" "#include \"store/dv.h\"\n#include \"services/ok.h\"\n#include <QString>\n")
file(WRITE "${src}/services/bad.cpp" "#include \"store/dv.h\"\n#include \"workspace/globals.h\"\n")
file(WRITE "${src}/services/search/ok.cpp"
     "#include \"services/search/ok.h\"\n#include \"store/dv.h\"\n#include <xapian.h>\n")
file(WRITE "${src}/services/search/bad.cpp"
     "#include \"services/texts.h\"\n#include <QString>\n")
file(WRITE "${src}/cli/ok.cpp" "#include \"cli/ok.h\"\n#include \"store/dv.h\"\n#include <string>\n"
     "#include \"services/search/page_index.h\"\n")
file(WRITE "${src}/cli/commands/bad.cpp"
     "#include \"cli/ok.h\"\n#include \"items/list.h\"\n#include \"services/texts.h\"\n#include <QDir>\n")
file(WRITE "${src}/workspace/any.cpp" "#include \"items/list.h\"\n#include <QWidget>\n")

execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${src} -P "${CHECKER}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
file(REMOVE_RECURSE "${work}")

if(result EQUAL 0)
    message(FATAL_ERROR "the check passed a tree with faulty includes")
endif()
set(expected
    "src/cli/commands/bad.cpp:2: #include \"items/list.h\""
    "src/cli/commands/bad.cpp:3: #include \"services/texts.h\""
    "src/cli/commands/bad.cpp:4: #include <QDir>"
    "src/services/bad.cpp:2: #include \"workspace/globals.h\""
    "src/services/search/bad.cpp:1: #include \"services/texts.h\""
    "src/services/search/bad.cpp:2: #include <QString>"
    "src/store/bad.cpp:2: #include \"services/paths.h\""
    "src/store/bad.cpp:3: #include <QString>"
    "src/store/bad.cpp:4: #include <nlohmann/json.hpp>"
    "src/store/bad.cpp:5: #include \"../workspace/globals.h\"")
string(REGEX MATCHALL "src/[^\n]*:[0-9]+: #include [^\n(]*[^ \n(]" found "${out}")
list(SORT found)
if(NOT found STREQUAL expected)
    string(REPLACE ";" "\n  " found "${found}")
    string(REPLACE ";" "\n  " expected "${expected}")
    message(FATAL_ERROR "named:\n  ${found}\nexpected:\n  ${expected}")
endif()
