#pragma once
// The command base class and the helpers every command shares: exit statuses,
// error reporting, opening a container with recovery, and the change protocol.

#include "store/dv.h"
#include "store/status.h"
#include "store/transfer.h"

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pv::cli {

inline constexpr char kProgram[] = "pagevault-cli";

// Exit statuses; scripts rely on them, so they never change meaning.
enum Exit : int {
    kExitOk = 0,
    kExitFailed = 1,
    kExitUsage = 2,
    kExitWrongPassword = 3,
    kExitNotContainer = 4,
    kExitInUse = 5,
    kExitDamaged = 6,
};

int exitCodeFor(Code code);

// Options that several commands accept.
inline constexpr char kPasswordStdin[] = "--password-stdin";
inline constexpr char kAllowEmptyPassword[] = "--allow-empty-password";
inline constexpr char kJson[] = "--json";
// Every command takes --codepage NAME (or --codepage=NAME); recode takes --to.
inline constexpr char kCodePage[] = "--codepage";
inline constexpr char kTo[] = "--to";

class Command;

// One invocation: the parsed command line and the streams to talk through.
struct Context {
    Context(std::istream& in, std::ostream& out, std::ostream& err) : in(in), out(out), err(err) {}

    const Command* command = nullptr;
    std::vector<std::string> args;              // positional arguments, CONTAINER first
    std::set<std::string> options;              // long options as given, e.g. "--json"
    std::map<std::string, std::string> values;  // options that take a value: "--limit" -> "5"
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool progressShown = false;  // a progress line waits for its end

    bool has(std::string_view option) const { return options.count(std::string(option)) > 0; }
    const std::string& container() const { return args.at(0); }
    // The value given to an option that takes one; null when it was not given.
    const std::string* value(std::string_view option) const {
        const auto it = values.find(std::string(option));
        return it == values.end() ? nullptr : &it->second;
    }
    // The code page of containers whose names are not UTF-8: --codepage, else
    // by the language of the locale (LC_ALL, LC_MESSAGES, LANG).
    std::string legacyCodePage() const;
};

// The words for a code page the converter does not know.
std::string unknownCodePageText(std::string_view name);

// What the registry and the help text need to know about a command.
struct CommandInfo {
    std::string name;
    std::string usage;    // what follows the command name, e.g. "CONTAINER [FOLDER] [--json]"
    std::string summary;  // one line
    std::vector<std::string> options;  // the long options it accepts
    int minArgs = 0;                   // positional arguments, CONTAINER included
    int maxArgs = 0;                   // -1: no upper bound
};

class Command {
public:
    explicit Command(CommandInfo info) : info_(std::move(info)) {}
    virtual ~Command() = default;

    const std::string& name() const { return info_.name; }
    const std::string& usage() const { return info_.usage; }
    const std::string& summary() const { return info_.summary; }
    const CommandInfo& info() const { return info_; }
    // The long options that are followed by a value ("--limit N"); none by default.
    virtual std::vector<std::string> valueOptions() const { return {}; }

    // Does the work; returns the exit status. Arguments are already counted and
    // options checked against info().options.
    virtual int run(Context& ctx) const = 0;

private:
    CommandInfo info_;
};

// Prints "pagevault-cli: message" on standard error and returns code.
int fail(Context& ctx, int code, std::string_view message);
// The same for a store status, with the exit status its code maps to.
int fail(Context& ctx, const Status& status);
// Reports wrong usage with the command's usage line; returns kExitUsage.
int usageError(Context& ctx, std::string_view message);
// A note on standard error that is not an error ("pagevault-cli: message").
void note(Context& ctx, std::string_view message);

// Refuses a CONTAINER argument that names nothing or a folder; returns
// kExitOk or the exit status of the refusal (already reported).
int checkContainerPath(Context& ctx);

// Reads the password (first line of standard input or the terminal), recovers
// from a backup when there is one, and opens the container (openWithRecovery),
// saying what the recovery did. On failure the
// reason is reported, *exitCode set and nullptr returned.
std::unique_ptr<TDV> openContainer(Context& ctx, int* exitCode);
// The same with a password already read.
std::unique_ptr<TDV> openContainer(Context& ctx, std::string_view password, int* exitCode);

// After a recovery that put back an older directory, has the container's page
// index read every page again at its next update.
void recheckIndexAfterRecovery(const Context& ctx, const RecoveryReport& report);

// The store's change procedure (changeContainer) with its failure reported.
// Returns kExitOk, or the exit status of the failure.
int applyChange(Context& ctx, TDV& dv, const std::function<Status()>& change);

// Progress on standard error when it is a terminal ("\rimporting 12/340");
// empty otherwise. finishProgress ends the line when something was shown.
Progress progressFor(Context& ctx, std::string verb);
void finishProgress(Context& ctx);

}  // namespace pv::cli
