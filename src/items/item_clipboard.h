#pragma once
// The main window's two private clipboards, one for the pages of the item list
// and one for a folder of the tree. They hold what was cut or copied, never
// data; the work happens at paste time, into the folder selected then, through
// the store's moves and copies and under the container session's change, so
// every paste is backed up and saved at once.
//
// They hold entry names, not entry indexes: a delete, a stored-back edit, a
// compaction or a reload between cut and paste shifts indexes, and a paste
// looks every name up again, so it never moves or copies another entry than the
// one that was cut. They hold the container too: in another container (or none)
// they count as empty.

#include "items/item_host.h"
#include "store/status.h"

#include <QString>

#include <string>
#include <vector>

namespace pv {

class ItemClipboard {
public:
    // host: the window's side; it must outlive this object.
    explicit ItemClipboard(const ItemHost& host);

    // kClipEmpty, kClipCut or kClipCopied (workspace/commands.h). Empty while
    // the open container is not the one the clipboard was filled in.
    int itemClipState() const;
    int directClipState() const;
    // The full names of the cut or copied pages, in reverse row order.
    const std::vector<std::string>& itemClipList() const { return itemClipList_; }
    // The full name of the cut or copied folder, in a list of one.
    const std::vector<std::string>& directClipList() const { return directClipList_; }

    // N_cut_fileClick, N_copy_fileClick: the selected rows replace the item
    // clipboard; nothing happens without a selection.
    void cutFiles();
    void copyFiles();
    // N_paste_fileClick: moves (chagefilepath) or copies (copyfile) the items
    // into the selected folder and empties the clipboard, whatever the outcome.
    void pasteFiles();
    // N_cut_directClick, N_copy_directClick: the selected folder (not the root)
    // replaces the folder clipboard.
    void cutDirectory();
    void copyDirectory();
    // N_paste_directClick: moves or copies the folder into the selected folder
    // and empties the clipboard, whatever the outcome.
    void pasteDirectory();
    // Empties both.
    void clear();

private:
    void fillFiles(int state);
    void fillDirectory(int state);
    void chagefilepath(const std::vector<std::string>& names);
    void copyfile(const std::vector<std::string>& names);
    // Stores a copy of the item at index in the folder target; a refusal of
    // the name or of a gone item goes to told, other failures are returned.
    Status copyitem(int index, int target, std::vector<QString>* told);
    void copydirectory(bool keep, const std::string& name);
    Status copydirectoryitem(int index, int target);
    bool filledHere(const std::string& container) const;
    QString textOf(const char* key) const;
    void tell(const QString& text) const;

    ItemHost host_;
    int itemClipState_ = 0;
    int directClipState_ = 0;
    std::vector<std::string> itemClipList_;
    std::vector<std::string> directClipList_;
    std::string itemContainer_;    // the container the item clipboard was filled in
    std::string directContainer_;  // the same for the folder clipboard
};

}  // namespace pv
