#pragma once
// Editing a stored page in the user's HTML editor: the page is written to a
// private temporary folder, the editor runs on it, and when the editor is done
// the changed file is stored back in place of the old entry. An editor may hand
// its work to a window that outlives the started process, so the end of an
// edit is found either when that process ends with no window titled with the
// page, or later by the watch on mouse moves over the main window.

#include "items/item_host.h"

#include <ctime>
#include <string>
#include <sys/types.h>

namespace pv {

class PageEditor {
public:
    // host: the window's side; it must outlive this object.
    explicit PageEditor(const ItemHost& host);

    // Edits the selected row's page. Blocks while the started editor runs.
    void editFile();
    // The mouse-move watch: while an edit is pending, looks for the editor's
    // windows and stores the page back once none is left.
    void ListViewDVMouseMove();
    // Stores the edited file back when it changed and ends the pending edit.
    void saveDoc();

    // Ends a pending edit without storing anything (a page is shown, another
    // edit starts).
    void cancelPendingEdit();
    // Before the container is closed or the program ends: a pending edit is
    // finished now, storing what the editor saved on disk, so nothing saved is
    // lost, even when an editor window is still open.
    void finishPendingEdit();

    // --- the pending edit (valid while editPending is 1) ---
    int editPending = 0;
    std::string editTempPath;     // the file the page was written to
    std::string editPageName;     // the page's own name
    int editEntryIndex = -1;      // the page's entry when the edit began
    std::string editFolder;       // path of the folder holding the page ("" the root)
    std::string editCreatedDate;  // "yyyymmdd"
    std::string editDay;          // "yyyymmdd", the day the edit began
    std::string editExtraCode;
    std::string editTimeBefore;  // "yyyymmddhh:mm:ss", right after the page was written
    std::string editTimeAfter;   // the same, when the edit is over

private:
    // The file's last write to the nanosecond, with its size: the minute text of
    // editTimeBefore misses a save within the same second as the extraction.
    struct Stamp {
        bool exists = false;
        timespec written{};
        off_t size = 0;
        bool operator==(const Stamp& other) const;
    };
    static Stamp stampOf(const std::string& path);

    bool editorWindowOpen() const;
    // The entry of the edited page now: editEntryIndex when it still holds the
    // page, else the page found by its name; -1 when it is gone.
    int currentEntry() const;
    bool storeBack(int index);
    void removeEditFolder();
    void tell(const char* key, const std::string& detail = std::string()) const;

    ItemHost host_;
    std::string editContainer_;  // the container the page belongs to
    std::string editEntryName_;  // the page's full entry name
    std::string editDir_;        // the private folder holding the edit's files
    Stamp stampBefore_;
};

}  // namespace pv
