/*
 * Lets the registry build commands without seeing their classes, which can stay in the unnamed
 * namespace of their own source file. What comes back is used through the Command base: its info
 * for parsing and help, its run() for the work.
 */
#pragma once
// One factory per command; registry.cpp puts them in its table.

#include "cli/command.h"

#include <memory>

namespace pv::cli {

// The caller owns the object returned. A declaration here needs a definition with the same
// signature in namespace pv::cli, or a use of it will not link.
std::unique_ptr<Command> makeAddCommand();
std::unique_ptr<Command> makeBookmarkCommand();
std::unique_ptr<Command> makeBookmarksCommand();
std::unique_ptr<Command> makeCheckCommand();
std::unique_ptr<Command> makeCompactCommand();
std::unique_ptr<Command> makeCreateCommand();
std::unique_ptr<Command> makeExportCommand();
std::unique_ptr<Command> makeExtractCommand();
std::unique_ptr<Command> makeFindCommand();
std::unique_ptr<Command> makeHelpCommand();
std::unique_ptr<Command> makeImportCommand();
std::unique_ptr<Command> makeIndexCommand();
std::unique_ptr<Command> makeInfoCommand();
std::unique_ptr<Command> makeLsCommand();
std::unique_ptr<Command> makeMemoCommand();
std::unique_ptr<Command> makeMkdirCommand();
std::unique_ptr<Command> makeMvCommand();
std::unique_ptr<Command> makeCpCommand();
std::unique_ptr<Command> makePasswdCommand();
std::unique_ptr<Command> makeRecodeCommand();
std::unique_ptr<Command> makeRecoverCommand();
std::unique_ptr<Command> makeRenameCommand();
std::unique_ptr<Command> makeRmCommand();
std::unique_ptr<Command> makeSearchCommand();

}  // namespace pv::cli
