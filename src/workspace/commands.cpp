/*
 * Ties each command to its name through one table and works out which commands a window state
 * enables. The table is indexed by the enumeration's values, so commandName reads an entry
 * directly, while commandNamed searches the names and allCommands copies the command column.
 * enabledCommands starts from the commands that need no container and only ever adds to that set,
 * returning early where the state rules out the rest.
 */
#include "workspace/commands.h"

namespace pv {

namespace {

struct Named {
    Command command;
    const char* name;
};

// In the order of the enumeration, which the check below holds it to.
constexpr Named kNames[] = {
    {Command::N_new, "N_new"},
    {Command::N_open, "N_open"},
    {Command::N_save, "N_save"},
    {Command::n_saveas, "n_saveas"},
    {Command::N_close, "N_close"},
    {Command::N_passward, "N_passward"},
    {Command::N_manage, "N_manage"},
    {Command::N_bookmark, "N_bookmark"},
    {Command::N_find, "N_find"},
    {Command::N_near, "N_near"},
    {Command::N_option, "N_option"},
    {Command::N_exit, "N_exit"},
    {Command::N_new_direct, "N_new_direct"},
    {Command::N_del_direct, "N_del_direct"},
    {Command::N_rename_direct, "N_rename_direct"},
    {Command::N_cut_direct, "N_cut_direct"},
    {Command::N_copy_direct, "N_copy_direct"},
    {Command::N_paste_direct, "N_paste_direct"},
    {Command::N_input_direct, "N_input_direct"},
    {Command::N_output_direct, "N_output_direct"},
    {Command::N_propery_direct, "N_propery_direct"},
    {Command::N_bookmark_direct, "N_bookmark_direct"},
    {Command::N_memo_direct, "N_memo_direct"},
    {Command::N_expend, "N_expend"},
    {Command::N_collapse, "N_collapse"},
    {Command::N_open_files, "N_open_files"},
    {Command::N_edit_files, "N_edit_files"},
    {Command::N_input_file, "N_input_file"},
    {Command::N_output_file, "N_output_file"},
    {Command::N_del_file, "N_del_file"},
    {Command::N_rename_file, "N_rename_file"},
    {Command::N_cut_file, "N_cut_file"},
    {Command::N_copy_file, "N_copy_file"},
    {Command::N_paste_file, "N_paste_file"},
    {Command::n_bookmark_file, "n_bookmark_file"},
    {Command::n_memo_file, "n_memo_file"},
    {Command::N_propery_file, "N_propery_file"},
    {Command::N_help, "N_help"},
    {Command::N_quickhelp, "N_quickhelp"},
    {Command::N_mail, "N_mail"},
    {Command::N_http, "N_http"},
    {Command::N_about, "N_about"},
    {Command::traymenu1, "traymenu1"},
    {Command::traymenu2, "traymenu2"},
    {Command::traymenu3, "traymenu3"},
};

// Runs at compile time, so an entry missing or out of place stops the build instead of giving a
// command another's name. kCommandCount is taken from traymenu3, which therefore has to stay the
// last enumerator.
constexpr bool namesFollowTheEnumeration() {
    // Compared first, so that the loop cannot index past a table that is too short.
    if (std::size(kNames) != static_cast<std::size_t>(kCommandCount)) return false;
    for (int i = 0; i < kCommandCount; ++i) {
        if (static_cast<int>(kNames[i].command) != i) return false;
    }
    return true;
}
static_assert(namesFollowTheEnumeration(), "one name per command, in the enumeration's order");

constexpr std::array<Command, kCommandCount> listAll() {
    std::array<Command, kCommandCount> all{};
    for (int i = 0; i < kCommandCount; ++i) all[i] = kNames[i].command;
    return all;
}

}  // namespace

// The value is used as an index without a range check, so command must be one of the enumerators.
const char* commandName(Command command) {
    return kNames[static_cast<int>(command)].name;
}

// Compares the characters exactly, including case: "N_saveas" finds nothing, because the entry is
// "n_saveas". An unknown or empty name gives nullopt.
std::optional<Command> commandNamed(std::string_view name) {
    for (const Named& n : kNames) {
        if (name == n.name) return n.command;
    }
    return std::nullopt;
}

const std::array<Command, kCommandCount>& allCommands() {
    // Built at compile time and static, so the returned reference stays valid for the whole run.
    static constexpr std::array<Command, kCommandCount> all = listAll();
    return all;
}

CommandSet::CommandSet(std::initializer_list<Command> commands) {
    // Each command's value is its bit number, so listing a command twice changes nothing.
    for (Command c : commands) bits_.set(static_cast<int>(c));
}

CommandSet& CommandSet::operator+=(const CommandSet& other) {
    bits_ |= other.bits_;
    return *this;
}

// Worked through: 12 commands are on with no container, 18 with one open and nothing selected, 23
// with the root selected, 31 with a folder. Selected rows add 10 and the two filled clipboards one
// each, which makes 43 of 45; N_new and N_open stay off while a container is open.
CommandSet enabledCommands(const CommandState& state) {
    using enum Command;
    CommandSet on{N_option, N_exit,  N_help,    N_quickhelp, N_mail,
                  N_http,   N_about, traymenu1, traymenu2,   traymenu3};
    if (!state.containerOpen) {
        // Closing disables every folder and page command, whatever the tree, the
        // list or the clipboards still hold.
        on += {N_new, N_open};
        return on;
    }
    on += {N_save, n_saveas, N_close, N_passward, N_manage, N_bookmark, N_find, N_near};
    // Without a selected node there is no folder to act on, so selected rows and filled clipboards
    // do not count either.
    if (state.selected == TreeSelection::nothing) return on;

    // The root takes new folders, imports and exports like any folder, but is
    // neither deleted, renamed, moved nor annotated, and pages are added to folders.
    on += {N_new_direct, N_input_direct, N_output_direct, N_expend, N_collapse};
    if (state.selected == TreeSelection::folder) {
        on += {N_del_direct,     N_rename_direct,   N_cut_direct,  N_copy_direct,
               N_propery_direct, N_bookmark_direct, N_memo_direct, N_input_file};
    }
    if (state.rowsSelected) {
        on += {N_open_files, N_edit_files, N_output_file,   N_del_file,  N_rename_file,
               N_cut_file,   N_copy_file,  n_bookmark_file, n_memo_file, N_propery_file};
    }
    // A filled clipboard can be pasted into whichever folder is selected, until
    // the paste empties it.
    if (state.itemClipState != kClipEmpty) on += {N_paste_file};
    if (state.directClipState != kClipEmpty) on += {N_paste_direct};
    return on;
}

}  // namespace pv
