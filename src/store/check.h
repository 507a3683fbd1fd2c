#pragma once
// The integrity check of a container file.

#include "codepage.h"
#include "file.h"
#include "status.h"

#include <string>
#include <vector>

namespace pv {

struct Problem {
    int index = -1;    // the entry concerned, -1 for the file as a whole
    std::string text;  // what is wrong, when why has no reason
    Status why;        // what is wrong, when it has a reason
};

// Checks the header, that every stored file lies inside the payload area, that
// no two live ranges overlap and that every companion file's page is present.
// Works on files that do not open (a directory outside the file is a problem,
// not an error). Code::wrongPassword / notContainer / inUse as for opening.
// Texts that are not all UTF-8 are read in legacyCodePage; a field that is
// UTF-8 among them, or that does not decode, is a problem.
Status checkContainer(const std::string& path, std::string_view password,
                      std::vector<Problem>* problems, FileSystem& fs = systemFileSystem(),
                      std::string_view legacyCodePage = kDefaultLegacyCodePage);

}  // namespace pv
