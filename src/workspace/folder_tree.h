#pragma once
// The folder tree of the main window, built from a container's directory.
//
// The tree (TreeDV: one column, header hidden) has one top-level node, the root,
// and below it one node per path component of the folder entries. Each node
// carries the entry index of its folder in kEntryIndexRole; names are stored as
// bytes and shown as UTF-8. The tree owns its nodes.

#include "store/dv_directory.h"
#include "store/status.h"

#include <QIcon>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <string_view>

namespace pv {

// The directory entry index of a node's folder; -1 for the root.
inline constexpr int kEntryIndexRole = Qt::UserRole + 1;

// A name's bytes as shown: UTF-8 decoded, and each byte that is not part of a
// UTF-8 sequence as "\xHH" (the command line's escaped form), so two names
// that differ only in such bytes look different.
QString captionOf(std::string_view name);

// The entry index a node carries; -1 for null or for a node that carries none.
int entryIndexOf(const QTreeWidgetItem* node);

// The pictures of the tree. The folder icon's QIcon::Selected mode is the
// picture of the selected folder.
struct TreePictures {
    QIcon root;
    QIcon folder;
};

// The first child of parent (in child order) whose caption equals caption
// exactly, case-sensitive. When none does, appends a child with that caption,
// the folder picture and entry index `index`, and returns it. Children keep the
// order they were added in; the tree is never sorted. A null parent stands for
// the top level of tree. Scans the children linearly: meant for single additions.
QTreeWidgetItem* findOrAddNode(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& caption,
                               int index, const TreePictures& pictures);

// Adds the nodes of the folder entry `index` of dir under root: one leading "/"
// is dropped and the name split at every "/" ("a//b" gives "a", "", "b"; a
// trailing "/" gives no empty last component). Each component is found or added
// with findOrAddNode and entry index `index`, so a component that had no node
// yet carries the index of the folder being added.
void addDirectPath(QTreeWidget* tree, QTreeWidgetItem* root, const TDVDirectory& dir, int index,
                   const TreePictures& pictures);

// Deletes all nodes, adds the root (rootCaption, index -1, root picture) and
// then every folder entry of dir in directory order, with the same result as
// addDirectPath for each. Neither selects nor expands. Returns the root, which
// the tree owns.
QTreeWidgetItem* loadFolderTree(QTreeWidget* tree, const TDVDirectory& dir,
                                const QString& rootCaption, const TreePictures& pictures);

// Collapses every node, then expands each node whose level (root 0) + 1 <=
// depth: depth 0 leaves all collapsed, 1 opens the root, 2 also the top-level
// folders.
void expandTree(QTreeWidget* tree, int depth);
// Expands or collapses every node.
void expandAll(QTreeWidget* tree);
void collapseAll(QTreeWidget* tree);

// True when name has the form of a folder name by the store's name rules: not
// blank, not "." or "..", no "/", "\\" or control character, no blank at
// either end, at most 255 bytes.
bool checkdirectname2(const QString& name);
// The message key for a name the store refused: a clash, or a refused form.
const char* nameProblemKey(NameProblem problem);

// The child of node's parent just before node (top-level nodes count as
// siblings of each other); null for a first child or a null node.
QTreeWidgetItem* previousSibling(const QTreeWidgetItem* node);

// Depth-first from the root's first child (the root itself is not looked at):
// the first node carrying entry index `index`, or null.
QTreeWidgetItem* findNodeByIndex(QTreeWidget* tree, int index);

}  // namespace pv
