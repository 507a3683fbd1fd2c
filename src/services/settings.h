#pragma once
// The options of section "option" of the settings file, held in memory as texts
// ("1"/"0" for flags, decimal numbers), and the two recent lists stored beside
// them. readOption fills them from the file, writeOption puts them back.

#include "store/status.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pv {

// One text per key of section "option", initialised to the key's default. The
// comment names the key; the dialog's controls carry the key less "option_".
struct Options {
    std::string viewButton = "1";         // option_view_button: toolbar panel shown
    std::string viewStatus = "1";         // option_view_status: status panel shown
    std::string viewButtonHint = "1";     // option_view_buttonhint: toolbar hints shown
    std::string viewTreeExpand = "2";     // option_view_treeexpand: levels expanded on load
    std::string viewMemo = "0";           // option_view_memo: kept, not used
    std::string viewListView = "1";       // option_view_listview: 1 report, 2 list, 3 icons
    std::string safeEmptyPassword = "0";  // option_safe_emptypassword
    std::string safeRegeditFile = "1";    // option_safe_regeditfile: 1 associates ".wp"
    std::string safeHistory = "1";        // option_safe_history: recent containers in the menu
    std::string safeHideLock = "1";       // option_safe_hidelock: ask again after the tray
    std::string skinAutoSkin = "1";       // option_skin_autoskin: rotation on
    std::string skinDate = "5";           // option_skin_date: rotation period in days
    std::string skinBegin;                // option_skin_begin: "yyyy-mm-dd"; today when read
    std::string skinCount = "2";          // option_skin_count: skins 0 to count - 1
    std::string skinDefault = "0";        // option_skin_default: the skin in use
    // option_names_codepage: the code page of containers whose names are not
    // UTF-8 (936, 1252, GB18030, ...); empty: by the interface language. Read,
    // never written: it is set in the file.
    std::string namesCodePage;
    std::string fileCount = "5";  // file_count: file_N keys read and cleared
    std::string nearCount = "5";  // near_count: near_N keys read and cleared
};

extern Options gOptions;

// The language of the interface texts in use ("en", "zh"), set at start and
// when the user switches it.
void setLanguageInUse(std::string language);
const std::string& languageInUse();

// The code page of containers whose names are not UTF-8: option_names_codepage
// when the system converts the code page it names, else GB18030 for a Chinese
// interface and Windows-1252 for any other.
std::string namesCodePage();

extern std::vector<std::string> gRecentFiles;  // container paths, oldest first
extern std::vector<std::string> gRecentItems;  // container path + "/" + entry name, oldest first

// The in-memory text of a key by its name in the file ("option_view_button",
// "file_count" ...); nullptr for any other name.
std::string* findOption(std::string_view key);

// The value of a numeric key as a number. A value that is not a decimal integer
// (blanks around it allowed) counts as the key's default; 0 for unknown keys.
int optionNumber(std::string_view key);

// Whether a flag key is on: its text is exactly "1".
bool optionOn(std::string_view key);

// Today's local date "yyyy-mm-dd", the default of option_skin_begin and the
// clock of the skin rotation. A non-empty override replaces the clock (tests).
std::string todayText();
void setTodayOverride(std::string isoDate);

// The main window's side of the options, plugged in when the window exists.
class OptionTarget {
public:
    virtual ~OptionTarget() = default;
    // Toolbar and status panel visibility, the hints of the "tb_" buttons, the
    // item list style and Panel14 (a listview text other than 1-3 changes neither).
    virtual void applyViewOptions(const Options& options) = 0;
    // Expands the folder tree to the depth of option_view_treeexpand.
    virtual void expandTree() = 0;
    // Adds the recent-container entries to the system menu.
    virtual void addHistoryMenu(const std::vector<std::string>& recentFiles) = 0;
};

// Not owned; null (the default) leaves the window-side steps out.
void setOptionTarget(OptionTarget* target);

// Called by applyOption with the number of option_safe_regeditfile, to rewrite
// the file association; the platform's setFileAssociation by default, and
// nothing once set to null (tests replace it).
void setAssociationHook(std::function<Status(int mode)> hook);

// Reads section "option" of settingsPath() into gOptions, refills both recent
// lists from file_N and near_N (blank keys skipped), then runs applyOption. A
// missing file or key gives the default: reading never fails, and the Status is
// applyOption's.
Status readOption();

// Writes the fifteen option keys, then empties file_1..file_<count> and writes
// gRecentFiles over them, likewise near_N and gRecentItems. All keys reach the
// file in one replacement of it: on "Unable to write to <path>" none has.
Status writeOption();

// False once the start has told the user that the settings file cannot be
// created or read: the shut-down then does not report the same again.
void setSettingsKept(bool kept);
bool settingsKept();

// Applies the view options to the target, then rewrites the file association;
// the Status is the association's.
Status applyOption();

// The start-up step after the first readOption: tree expansion, the history
// menu when option_safe_history is on, the skin rotation when it is on. Fails
// only when the rotation cannot write the settings file or its second
// readOption cannot rewrite the association.
Status applyStartupOptions();

}  // namespace pv
