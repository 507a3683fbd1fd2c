/*
 * Holds what the commands share: opening a container, reporting to the error stream and turning
 * store results into exit codes. Opening runs from the path check through the password to
 * recovery, and a failure on the way is reported once and handed back as an exit code with a null
 * pointer. Progress and error reports share the terminal through ctx.progressShown, which tells
 * fail that a progress line is still open and must be ended first.
 */
#include "cli/command.h"

#include "cli/password.h"
#include "cli/status_text.h"
#include "services/search/page_index.h"
#include "store/change.h"
#include "store/codepage.h"
#include "store/file.h"
#include "store/recovery.h"

#include <cstdlib>
#include <iostream>
#include <ostream>
#include <unistd.h>

namespace pv::cli {

// Failures without an exit code of their own, such as ioError, refused, notFound and emptyFile,
// all become kExitFailed.
int exitCodeFor(Code code) {
    switch (code) {
        case Code::ok:
            return kExitOk;
        case Code::wrongPassword:
            return kExitWrongPassword;
        case Code::notContainer:
            return kExitNotContainer;
        case Code::inUse:
            return kExitInUse;
        case Code::damaged:
            return kExitDamaged;
        default:
            return kExitFailed;
    }
}

namespace {

// A sentence for a status the store left without one.
std::string describe(const Status& status) {
    // The command line's own wording outranks the store's message; the fixed sentences below serve
    // only when both are empty.
    if (std::string text = reasonText(status); !text.empty()) return text;
    if (!status.message().empty()) return status.message();
    switch (status.code()) {
        case Code::notContainer:
            return "Not a container of this kind";
        case Code::wrongPassword:
            return "Wrong password";
        case Code::damaged:
            return "The container is damaged";
        case Code::inUse:
            return "The container is in use by another program";
        case Code::ioError:
            return "The system refused a read or write";
        case Code::refused:
            return "Refused";
        case Code::notFound:
            return "Not found";
        case Code::emptyFile:
            return "The file is empty";
        case Code::ok:
            break;
    }
    return "Failed";
}

}  // namespace

int fail(Context& ctx, int code, std::string_view message) {
    // A progress line has no line break yet, so without this the message would be appended to it.
    if (ctx.progressShown) finishProgress(ctx);
    // Every report reads as a sentence, whether its text came from the store
    // (which ends its sentences) or from here.
    const bool ended = !message.empty() && message.back() == '.';
    ctx.err << kProgram << ": " << message << (ended ? "\n" : ".\n");
    return code;
}

// Gives back the exit code that matches the status, so a command can report and return in one
// statement.
int fail(Context& ctx, const Status& status) {
    return fail(ctx, exitCodeFor(status.code()), describe(status));
}

int usageError(Context& ctx, std::string_view message) {
    ctx.err << kProgram << ": " << message << '\n';
    // No command is set when the arguments did not lead to one; then only the pointer to the
    // general help follows the message.
    if (ctx.command != nullptr) {
        ctx.err << "Usage: " << kProgram << ' ' << ctx.command->name() << ' '
                << ctx.command->usage() << '\n';
    }
    ctx.err << "Run '" << kProgram << " help' for every command and option.\n";
    return kExitUsage;
}

void note(Context& ctx, std::string_view message) {
    ctx.err << kProgram << ": " << message << '\n';
}

namespace {

// Says what the recovery before an open found and did.
void noteRecovery(Context& ctx, const RecoveryReport& report) {
    if (const std::string text = recoveryText(report); !text.empty()) note(ctx, text);
}

}  // namespace

// A code page given as an option wins outright. Otherwise the first non-empty variable decides, in
// the order POSIX ranks them; an empty one counts as unset, so LC_ALL="" with LANG=ja_JP.UTF-8
// passes on "ja_JP.UTF-8". With none set, the language passed on is empty.
std::string Context::legacyCodePage() const {
    if (const std::string* given = value(kCodePage)) return *given;
    std::string language;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) {
            language = v;
            break;
        }
    }
    return legacyCodePageForLanguage(language);
}

std::string unknownCodePageText(std::string_view name) {
    return "Unknown code page \"" + std::string(name) +
           "\"; give a Windows number (936, 950, 932, 1252, ...) or a name such as GB18030, "
           "GBK, BIG5, SHIFT_JIS or WINDOWS-1252.";
}

// Reports the problem itself, so a caller only passes the code on and must not print a second
// message.
int checkContainerPath(Context& ctx) {
    const std::string& path = ctx.container();
    PathInfo info = systemFileSystem().stat(path);
    if (!info.exists) return fail(ctx, kExitFailed, "No container at " + path);
    if (info.isDirectory) {
        return fail(ctx, kExitNotContainer, path + " is a folder, not a container");
    }
    return kExitOk;
}

std::unique_ptr<TDV> openContainer(Context& ctx, int* exitCode) {
    // Before the password is asked, so that nobody types one for a typo.
    *exitCode = checkContainerPath(ctx);
    if (*exitCode != kExitOk) return nullptr;
    PasswordSource source(ctx.in, ctx.err, ctx.has(kPasswordStdin));
    std::string password;
    Status status = source.read("Password for " + ctx.container() + ": ", &password);
    if (!status.ok()) {
        *exitCode = fail(ctx, status);
        return nullptr;
    }
    return openContainer(ctx, password, exitCode);
}

// Can be called directly by code that already holds a password, so it checks the path itself;
// after a prompt this also catches a file that vanished while the user was typing.
std::unique_ptr<TDV> openContainer(Context& ctx, std::string_view password, int* exitCode) {
    *exitCode = checkContainerPath(ctx);
    if (*exitCode != kExitOk) return nullptr;
    OpenedContainer opened = openWithRecovery(ctx.container(), password, IfMissing::fail,
                                              systemFileSystem(), {ctx.legacyCodePage()});
    // Comes before the early returns below, because recovery may have restored the file even when
    // the open that followed it failed.
    recheckIndexAfterRecovery(ctx, opened.recovery);
    // A backup the container moved on from was kept aside, not applied: the
    // command stops so the user sees it and checks the container first.
    if (opened.recovery.outcome == RecoveryOutcome::staleKeptAside) {
        *exitCode = fail(ctx, kExitDamaged, recoveryText(opened.recovery));
        // Leaving here drops any container that was opened. The recovery text has gone out through
        // fail, so noteRecovery must not run as well.
        return nullptr;
    }
    noteRecovery(ctx, opened.recovery);
    if (!opened.dv) {
        *exitCode = fail(ctx, opened.status);
        return nullptr;
    }
    // Notices are printed but do not stop the command; the container is still returned as open.
    for (const Status& notice : opened.dv->notices()) note(ctx, reasonText(notice));
    *exitCode = kExitOk;
    // The move must be spelled out: a member of a local struct is not moved implicitly on return,
    // and a unique_ptr cannot be copied.
    return std::move(opened.dv);
}

void recheckIndexAfterRecovery(const Context& ctx, const RecoveryReport& report) {
    // Without a restore the file was not put back to an earlier state, and the index is left
    // alone.
    if (report.restored) search::recheckAfterRecovery(search::defaultIndexRoot(), ctx.container());
}

int applyChange(Context& ctx, TDV& dv, const std::function<Status()>& change) {
    const Status status = changeContainer(dv, change);
    return status.ok() ? kExitOk : fail(ctx, status);
}

// Returns an empty Progress when the error stream is not a terminal, keeping carriage returns out
// of logs. The callback holds ctx by reference and must not outlive it.
Progress progressFor(Context& ctx, std::string verb) {
    if (!isatty(STDERR_FILENO)) return {};
    // Straight to the terminal: its carriage return is meant, unlike one in a name.
    return [&ctx, verb = std::move(verb)](std::size_t done, std::size_t total, const std::string&) {
        // Text waiting in ctx.err goes out first, so that it cannot appear after the progress line
        // written through the other stream.
        ctx.err << std::flush;
        std::cerr << '\r' << verb << ' ' << done << '/' << total << std::flush;
        ctx.progressShown = true;
    };
}

// Ends the open line and clears the flag, so a second call, say from fail after a command has
// finished its progress, prints nothing.
void finishProgress(Context& ctx) {
    if (!ctx.progressShown) return;
    std::cerr << '\n' << std::flush;
    ctx.progressShown = false;
}

}  // namespace pv::cli
