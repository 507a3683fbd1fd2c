// Which menu commands are enabled in which state of the main window, checked
// against the menus' tables of states without a window.

#include "workspace/commands.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace pv {
namespace {

using enum Command;

const CommandSet kAlways{N_option, N_exit,  N_help,    N_quickhelp, N_mail,
                         N_http,   N_about, traymenu1, traymenu2,   traymenu3};
const CommandSet kClosed{N_new, N_open};
const CommandSet kOpen{N_save, n_saveas, N_close, N_passward, N_manage, N_bookmark, N_find, N_near};
// Enabled for the root and for every other folder.
const CommandSet kAnyFolder{N_new_direct, N_expend, N_collapse, N_input_direct, N_output_direct};
// Enabled for a folder, never for the root.
const CommandSet kNotRoot{N_del_direct,  N_rename_direct, N_propery_direct, N_bookmark_direct,
                          N_memo_direct, N_cut_direct,    N_copy_direct,    N_input_file};
const CommandSet kRows{N_open_files, N_edit_files,  N_output_file,   N_del_file,  N_cut_file,
                       N_copy_file,  N_rename_file, n_bookmark_file, n_memo_file, N_propery_file};

CommandSet join(std::initializer_list<CommandSet> parts) {
    CommandSet all;
    for (const CommandSet& part : parts) all += part;
    return all;
}

struct StateCase {
    const char* name;
    CommandState state;
    CommandSet enabled;
};

constexpr auto kRoot = TreeSelection::root;
constexpr auto kFolder = TreeSelection::folder;
constexpr auto kNothing = TreeSelection::nothing;

class EnabledCommands : public ::testing::TestWithParam<StateCase> {};

TEST_P(EnabledCommands, FollowTheStateOfTheWindow) {
    const StateCase& c = GetParam();
    const CommandSet enabled = enabledCommands(c.state);
    for (Command command : allCommands()) {
        EXPECT_EQ(enabled.contains(command), c.enabled.contains(command)) << commandName(command);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EnabledCommands,
    ::testing::Values(
        StateCase{"Start", {}, join({kAlways, kClosed})},
        // After a close the tree, the list and the clipboards may still hold
        // something; no folder or page command may act on it.
        StateCase{"ClosedWithLeftovers",
                  {false, kFolder, true, kClipCut, kClipCopied},
                  join({kAlways, kClosed})},
        StateCase{"OpenNothingSelected",
                  {true, kNothing, true, kClipCut, kClipCut},
                  join({kAlways, kOpen})},
        StateCase{"RootEmpty", {true, kRoot, false}, join({kAlways, kOpen, kAnyFolder})},
        StateCase{"RootWithRows", {true, kRoot, true}, join({kAlways, kOpen, kAnyFolder, kRows})},
        StateCase{"Folder", {true, kFolder, false}, join({kAlways, kOpen, kAnyFolder, kNotRoot})},
        StateCase{"FolderWithRows",
                  {true, kFolder, true},
                  join({kAlways, kOpen, kAnyFolder, kNotRoot, kRows})},
        StateCase{"CutPagesIntoAFolder",
                  {true, kFolder, false, kClipCut},
                  join({kAlways, kOpen, kAnyFolder, kNotRoot, {N_paste_file}})},
        // A copy stays pasteable wherever the user goes until a paste empties it.
        StateCase{"CopiedPagesIntoTheRoot",
                  {true, kRoot, true, kClipCopied},
                  join({kAlways, kOpen, kAnyFolder, kRows, {N_paste_file}})},
        StateCase{"CutFolderIntoTheRoot",
                  {true, kRoot, false, kClipEmpty, kClipCut},
                  join({kAlways, kOpen, kAnyFolder, {N_paste_direct}})},
        StateCase{"CopiedFolderIntoAFolder",
                  {true, kFolder, false, kClipEmpty, kClipCopied},
                  join({kAlways, kOpen, kAnyFolder, kNotRoot, {N_paste_direct}})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandNames, EveryCommandHasItsOwnNameAndIsFoundByIt) {
    std::set<std::string> seen;
    for (Command command : allCommands()) {
        const std::string name = commandName(command);
        EXPECT_TRUE(seen.insert(name).second) << name;
        EXPECT_EQ(commandNamed(name), command) << name;
    }
    for (const char* other : {"", "n_new", "N_new ", "history_1", "-N2"}) {
        EXPECT_FALSE(commandNamed(other).has_value()) << other;
    }
}

}  // namespace
}  // namespace pv
