/*
 * Turns a command line into one call of a command object and hands back its exit status. runCli
 * looks the first word up in a table built once, sorts the words after it into arguments, flags
 * and options with values inside a Context, checks the number of arguments and then runs the
 * command. Parsing stops at the first mistake, so a command does not start on a line that has one.
 * The help texts are made from the same table, so a command added there can both be run and be
 * listed.
 */
#include "cli/registry.h"

#include "cli/commands/commands.h"
#include "store/codepage.h"

#include <algorithm>
#include <iomanip>
#include <ostream>

namespace pv::cli {

const std::vector<std::unique_ptr<Command>>& allCommands() {
    // Filled on the first call and kept until the program ends, so the plain pointers that
    // findCommand hands out stay valid while commands run. A lambda fills it because an
    // initializer list would have to copy its elements, and a unique_ptr cannot be copied.
    static const std::vector<std::unique_ptr<Command>> table = [] {
        std::vector<std::unique_ptr<Command>> commands;
        commands.push_back(makeCreateCommand());
        commands.push_back(makeInfoCommand());
        commands.push_back(makeLsCommand());
        commands.push_back(makeMkdirCommand());
        commands.push_back(makeAddCommand());
        commands.push_back(makeImportCommand());
        commands.push_back(makeExtractCommand());
        commands.push_back(makeExportCommand());
        commands.push_back(makeRmCommand());
        commands.push_back(makeMvCommand());
        commands.push_back(makeCpCommand());
        commands.push_back(makeRenameCommand());
        commands.push_back(makeBookmarkCommand());
        commands.push_back(makeMemoCommand());
        commands.push_back(makeBookmarksCommand());
        commands.push_back(makeFindCommand());
        commands.push_back(makeSearchCommand());
        commands.push_back(makeIndexCommand());
        commands.push_back(makeCompactCommand());
        commands.push_back(makePasswdCommand());
        commands.push_back(makeCheckCommand());
        commands.push_back(makeRecodeCommand());
        commands.push_back(makeRecoverCommand());
        commands.push_back(makeHelpCommand());
        return commands;
    }();
    return table;
}

// The comparison is exact, letter case included. The table keeps ownership of the result, so
// callers must not delete it.
const Command* findCommand(std::string_view name) {
    for (const auto& command : allCommands()) {
        if (command->name() == name) return command.get();
    }
    return nullptr;
}

namespace {

// Writes text in lines of at most width columns, each begun with indent.
void printWrapped(std::ostream& out, std::string_view text, std::string_view indent,
                  std::size_t width) {
    std::size_t column = 0;
    while (!text.empty()) {
        std::size_t space = text.find(' ');
        std::string_view word = text.substr(0, space);
        // The 1 is the space before the word. At width 80 and column 74, a word of 5 letters gives
        // 74 + 1 + 5 = 80 and stays, while one of 6 gives 81 and starts a new line. A word longer
        // than a whole line is not split; it runs past the width.
        if (column > 0 && column + 1 + word.size() > width) {
            out << '\n';
            column = 0;
        }
        if (column == 0) {
            out << indent << word;
            column = indent.size() + word.size();
        } else {
            out << ' ' << word;
            column += 1 + word.size();
        }
        // When no space is left, find has returned npos and word was the whole rest, so the text
        // is emptied and the loop ends; npos + 1 would wrap round to 0 and remove nothing.
        text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
    }
    out << '\n';
}

}  // namespace

void printHelp(std::ostream& out) {
    out << "Usage: " << kProgram << " COMMAND [OPTIONS] CONTAINER [ARGUMENTS]\n\n"
        << "Keeps saved web pages, each with its companion folder, in one password-protected\n"
        << "container file (.wp).\n\nCommands:\n";
    for (const auto& command : allCommands()) {
        out << "  " << command->name() << ' ' << command->usage() << '\n';
        printWrapped(out, command->summary(), "      ", 80);
    }
    out << "\nOptions:\n"
        << "  --password-stdin        read the password from the first line of standard input\n"
        << "                          (passwd: line 1 the current, line 2 the new one);\n"
        << "                          otherwise it is asked on the terminal\n"
        << "  --allow-empty-password  create, passwd: accept an empty password\n"
        << "  --json                  print one JSON document\n"
        << "  --codepage NAME         the code page of a container whose names are not\n"
        << "                          UTF-8, as written on Windows: 936, 950, 932, 1252,\n"
        << "                          GB18030, BIG5, SHIFT_JIS, WINDOWS-1252, ...; by default\n"
        << "                          GB18030 when the locale's language is Chinese,\n"
        << "                          else WINDOWS-1252\n"
        << "  --help                  this text; after a command, that command's usage\n"
        << "  --version               the program's version\n"
        << "  --                      everything after it is an argument, even when it\n"
        << "                          begins with \"-\"\n"
        << "\nNames: a folder by its path (Travel/Italy), an item by its full name\n"
        << "(Travel/rome.htm; at the root /rome.htm or rome.htm). \"\" or \"/\" is the root.\n"
        << "\nExit status: 0 done, 1 failed, 2 wrong usage, 3 wrong password,\n"
        << "4 not a container of this kind, 5 container in use, 6 container damaged.\n";
}

// The usage line is written as it is, however long; only the summary is wrapped, here without an
// indent.
void printCommandHelp(std::ostream& out, const Command& command) {
    out << "Usage: " << kProgram << ' ' << command.name() << ' ' << command.usage() << '\n';
    printWrapped(out, command.summary(), "", 80);
}

namespace {

// A lone "-" and the empty string count as arguments. The empty string has to, since "" names the
// root folder; the size test also comes first so that arg[0] is read only where there is a
// character.
bool isOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
}

// For mistakes made before a command is known. It returns the exit status so that a caller can
// report and leave in one statement.
int topLevelUsage(std::ostream& err, std::string_view message) {
    if (!message.empty()) err << kProgram << ": " << message << '\n';
    err << "Usage: " << kProgram << " COMMAND [OPTIONS] CONTAINER [ARGUMENTS]\n"
        << "Run '" << kProgram << " help' for every command and option.\n";
    return kExitUsage;
}

}  // namespace

int runCli(const std::vector<std::string>& argv, std::istream& in, std::ostream& out,
           std::ostream& err) {
    // argv[0] is the program itself, so a command needs at least two elements.
    if (argv.size() < 2) return topLevelUsage(err, "Give a command.");
    const std::string& name = argv[1];
    if (name == "--help" || name == "-h") {
        printHelp(out);
        return kExitOk;
    }
    if (name == "--version") {
        out << kProgram << ' ' << PAGEVAULT_VERSION << '\n';
        return kExitOk;
    }
    const Command* command = findCommand(name);
    if (command == nullptr) {
        return topLevelUsage(err, isOption(name)
                                      ? "Unknown option " + name + "; give a command first."
                                      : "Unknown command \"" + name + "\".");
    }

    Context ctx(in, out, err);
    ctx.command = command;
    const std::vector<std::string>& allowed = command->info().options;
    bool optionsEnded = false;
    for (std::size_t i = 2; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        // After "--" the option tests below are skipped, so a later "--help" or a second "--" is
        // an ordinary argument.
        if (optionsEnded || !isOption(arg)) {
            ctx.args.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            // Words are handled from left to right: a mistake before --help is reported instead of
            // the help, and one after it is never reached.
            printCommandHelp(out, *command);
            return kExitOk;
        } else if (arg == kCodePage || arg.starts_with(std::string(kCodePage) + "=")) {
            // Every command opens containers, so every command takes it.
            std::string value;
            // A longer arg can only be the form with "=", as the test above admits nothing else.
            // With --codepage=936 the name has 10 characters, so substr(11) gives "936".
            if (arg.size() > std::string_view(kCodePage).size()) {
                value = arg.substr(std::string_view(kCodePage).size() + 1);
            } else if (i + 1 < argv.size()) {
                // The next word is taken whatever it looks like, even if it begins with "-", and
                // the increment keeps the loop from reading it again as an argument.
                value = argv[++i];
            } else {
                return usageError(ctx, arg + " needs a value.");
            }
            const std::string canonical = canonicalCodePage(value);
            if (canonical.empty()) return usageError(ctx, unknownCodePageText(value));
            // The canonical name is stored, not the spelling given. When the option is repeated,
            // the last one counts.
            ctx.values[kCodePage] = canonical;
        } else if (std::find(allowed.begin(), allowed.end(), arg) != allowed.end()) {
            ctx.options.insert(arg);
        } else if (const auto takes = command->valueOptions();
                   std::find(takes.begin(), takes.end(), arg) != takes.end()) {
            if (i + 1 >= argv.size()) return usageError(ctx, arg + " needs a value.");
            ctx.values[arg] = argv[++i];
        } else {
            return usageError(ctx, command->name() + " has no option " + arg + ".");
        }
    }

    const CommandInfo& info = command->info();
    int given = static_cast<int>(ctx.args.size());
    if (given < info.minArgs) {
        return usageError(ctx, command->name() + " needs more arguments.");
    }
    // A negative maxArgs means no upper limit. With maxArgs 1, two arguments give "takes at most 1
    // argument."
    if (info.maxArgs >= 0 && given > info.maxArgs) {
        return usageError(ctx, command->name() + " takes at most " + std::to_string(info.maxArgs) +
                                   (info.maxArgs == 1 ? " argument." : " arguments."));
    }
    int code = command->run(ctx);
    // Progress is finished after the command returns and before the flush, so that what either
    // wrote to out is passed on before the exit status goes back.
    finishProgress(ctx);
    out.flush();
    return code;
}

}  // namespace pv::cli
