#pragma once
// How the command line names folders and items inside a container, and the
// words for the reasons the store refuses a name.

#include "store/container_path.h"
#include "store/dv.h"
#include "store/status.h"

#include <memory>
#include <string>
#include <string_view>

namespace pv::cli {

// A FOLDER argument as a container path: "" and "/" are the root (""); one
// leading and any trailing "/" are tolerated ("/Travel/Italy/" -> "Travel/Italy").
std::string folderArgument(std::string_view text);

// The entry index of the folder a FOLDER argument names: -1 for the root.
// False when no such folder exists. An argument in the escaped form of
// escapeName is looked up decoded first.
bool resolveFolder(const TDV& dv, std::string_view text, int* index);

// What a NAME argument addresses: a folder (its path, trailing "/" tolerated)
// or a main item (its full name; a root item also without its leading "/").
// Folders are looked up first. An argument in the escaped form of escapeName
// is looked up decoded first.
struct Target {
    int index = -1;
    bool isFolder = false;
};
bool resolveName(const TDV& dv, std::string_view name, Target* target);

struct Context;
// Opens the container and resolves the NAME argument (ctx.args[1]). On failure
// the reason is reported, *code set and nullptr returned.
std::unique_ptr<TDV> openWithName(Context& ctx, Target* target, int* code);

// "the root" or the folder path in quotes, for messages.
std::string folderLabel(std::string_view folderPath);

// Names are bytes in whatever code page wrote the container. JSON carries
// UTF-8 only, so the JSON output also gives such names in an escaped form that
// a NAME or FOLDER argument takes back: \xHH (two lower-case hex digits) for
// each byte that is not part of a well-formed UTF-8 sequence (overlong forms
// and surrogates count as not well-formed) and \\ for a backslash; every other
// byte stands as it is.
bool isUtf8(std::string_view text);
std::string escapeName(std::string_view name);
// The name an escaped form stands for. False when text holds no backslash, or
// one that begins neither \\ nor \x with two hex digits (either case).
bool unescapeName(std::string_view text, std::string* name);

// The words for a reason the store refuses a name, without a final full stop.
std::string nameProblemText(NameProblem problem);
// nameProblemText for a refused name, else the status's message.
std::string reasonOf(const Status& status);
// The words for a move or copy (verb) of the entry name into the folder
// targetPath that the store refused for a name problem: the clash or the rule.
std::string placeRefusalText(const Status& refusal, const std::string& name,
                             const std::string& targetPath, const char* verb);

}  // namespace pv::cli
