#pragma once
// The table of commands and the dispatch of a command line to one of them.

#include "cli/command.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pv::cli {

// Every command, in the order the help text shows them.
const std::vector<std::unique_ptr<Command>>& allCommands();
// nullptr when there is no command of that name.
const Command* findCommand(std::string_view name);

// Usage of every command and the shared options.
void printHelp(std::ostream& out);
// Usage of one command.
void printCommandHelp(std::ostream& out, const Command& command);

// Parses "COMMAND [OPTIONS] CONTAINER [ARGUMENTS]" (options anywhere after
// COMMAND, "--" ends them), runs the command and returns the exit status.
int runCli(const std::vector<std::string>& argv, std::istream& in, std::ostream& out,
           std::ostream& err);

}  // namespace pv::cli
