#pragma once
// The commands of the main window's menus and the one rule that decides which of
// them are enabled. Plain C++, so the rule is tested without a window: the window
// gathers a CommandState whenever it changes and applies enabledCommands.

#include "items/clip_state.h"

#include <array>
#include <bitset>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace pv {

// One per menu item, named like it; the order is the menus' order.
enum class Command {
    // system menu pm_system
    N_new,
    N_open,
    N_save,
    n_saveas,
    N_close,
    N_passward,
    N_manage,
    N_bookmark,
    N_find,
    N_near,
    N_option,
    N_exit,
    // folder menu pm_direct
    N_new_direct,
    N_del_direct,
    N_rename_direct,
    N_cut_direct,
    N_copy_direct,
    N_paste_direct,
    N_input_direct,
    N_output_direct,
    N_propery_direct,
    N_bookmark_direct,
    N_memo_direct,
    N_expend,
    N_collapse,
    // page menu PM_file
    N_open_files,
    N_edit_files,
    N_input_file,
    N_output_file,
    N_del_file,
    N_rename_file,
    N_cut_file,
    N_copy_file,
    N_paste_file,
    n_bookmark_file,
    n_memo_file,
    N_propery_file,
    // help menu pm_help
    N_help,
    N_quickhelp,
    N_mail,
    N_http,
    N_about,
    // tray menu TrayPopMenu
    traymenu1,
    traymenu2,
    traymenu3,
};
inline constexpr int kCommandCount = static_cast<int>(Command::traymenu3) + 1;

// The object name of the command's menu item ("N_new"); its caption is the text
// of "form1_" + that name.
const char* commandName(Command command);
// The command whose menu item has that object name, if any.
std::optional<Command> commandNamed(std::string_view name);

// Every command, in menu order.
const std::array<Command, kCommandCount>& allCommands();

// Which node of the folder tree is selected.
enum class TreeSelection { nothing, root, folder };

// Everything the enabled state of the commands depends on.
struct CommandState {
    bool containerOpen = false;
    TreeSelection selected = TreeSelection::nothing;
    bool rowsSelected = false;  // at least one row of the item list
    int itemClipState = kClipEmpty;
    int directClipState = kClipEmpty;
};

class CommandSet {
public:
    CommandSet() = default;
    CommandSet(std::initializer_list<Command> commands);
    bool contains(Command command) const { return bits_.test(static_cast<int>(command)); }
    CommandSet& operator+=(const CommandSet& other);
    friend bool operator==(const CommandSet&, const CommandSet&) = default;

private:
    std::bitset<kCommandCount> bits_;
};

// The commands enabled in state; all others are disabled.
CommandSet enabledCommands(const CommandState& state);

}  // namespace pv
