#include "workspace/folder_tree.h"

#include "store/format.h"
#include "store/names.h"
#include "store/text.h"

#include <QHash>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pv {
namespace {

// The bytes of a node's own name component: two components that differ only
// in bytes that are not UTF-8 share a caption's look but are two folders.
constexpr int kComponentBytesRole = Qt::UserRole + 2;

QTreeWidgetItem* makeNode(const QString& caption, int index, const QIcon& icon) {
    auto* node = new QTreeWidgetItem;
    node->setText(0, caption);
    node->setIcon(0, icon);
    node->setData(0, kEntryIndexRole, index);
    return node;
}

QByteArray bytesOf(std::string_view component) {
    return QByteArray(component.data(), static_cast<qsizetype>(component.size()));
}

// Calls f with each path component of a folder name, split as addDirectPath
// describes. Splitting the bytes before decoding keeps a broken UTF-8 sequence
// from swallowing a "/".
template <typename F>
void forEachComponent(std::string_view name, F&& f) {
    if (!name.empty() && name.front() == '/') name.remove_prefix(1);
    while (!name.empty()) {
        const std::size_t slash = name.find('/');
        if (slash == std::string_view::npos) {
            f(name);
            return;
        }
        f(name.substr(0, slash));
        name.remove_prefix(slash + 1);
    }
}

}  // namespace

QString captionOf(std::string_view name) {
    QString caption;
    caption.reserve(static_cast<qsizetype>(name.size()));
    std::size_t i = 0;
    while (i < name.size()) {
        std::size_t run = i;
        while (run < name.size()) {
            const std::size_t length = utf8SequenceLength(name.substr(run));
            if (length == 0) break;
            run += length;
        }
        caption += QString::fromUtf8(name.data() + i, static_cast<qsizetype>(run - i));
        if (run == name.size()) break;
        caption += QStringLiteral("\\x%1").arg(static_cast<unsigned char>(name[run]), 2, 16,
                                               QLatin1Char('0'));
        i = run + 1;
    }
    return caption;
}

int entryIndexOf(const QTreeWidgetItem* node) {
    if (node == nullptr) return -1;
    const QVariant value = node->data(0, kEntryIndexRole);
    return value.isValid() ? value.toInt() : -1;
}

QTreeWidgetItem* findOrAddNode(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& caption,
                               int index, const TreePictures& pictures) {
    const int n = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < n; ++i) {
        QTreeWidgetItem* child = parent ? parent->child(i) : tree->topLevelItem(i);
        if (child->text(0) == caption) return child;
    }
    QTreeWidgetItem* node = makeNode(caption, index, pictures.folder);
    if (parent) {
        parent->addChild(node);
    } else {
        tree->addTopLevelItem(node);
    }
    return node;
}

void addDirectPath(QTreeWidget* tree, QTreeWidgetItem* root, const TDVDirectory& dir, int index,
                   const TreePictures& pictures) {
    QTreeWidgetItem* at = root;
    forEachComponent(dir.items(index).getName(), [&](std::string_view component) {
        const QByteArray bytes = bytesOf(component);
        const int n = at ? at->childCount() : tree->topLevelItemCount();
        QTreeWidgetItem* found = nullptr;
        for (int i = 0; i < n && found == nullptr; ++i) {
            QTreeWidgetItem* child = at ? at->child(i) : tree->topLevelItem(i);
            if (child->data(0, kComponentBytesRole).toByteArray() == bytes) found = child;
        }
        if (found == nullptr) {
            found = makeNode(captionOf(component), index, pictures.folder);
            found->setData(0, kComponentBytesRole, bytes);
            if (at) {
                at->addChild(found);
            } else {
                tree->addTopLevelItem(found);
            }
        }
        at = found;
    });
}

QTreeWidgetItem* loadFolderTree(QTreeWidget* tree, const TDVDirectory& dir,
                                const QString& rootCaption, const TreePictures& pictures) {
    tree->clear();
    // The nodes are built detached, so adding them costs the view nothing; the
    // finished root goes in with one insertion.
    QTreeWidgetItem* root = makeNode(rootCaption, -1, pictures.root);
    // (parent, component bytes) -> the first child added with those bytes: the
    // node addDirectPath would find, without scanning. Only this build adds
    // children here, so the first one added is the first in child order.
    QHash<std::pair<const QTreeWidgetItem*, QByteArray>, QTreeWidgetItem*> children;
    int folders = 0;
    for (int i = 0; i < dir.count(); ++i) {
        if (dir.items(i).kind() == format::kKindFolder) ++folders;
    }
    children.reserve(folders);
    for (int i = 0; i < dir.count(); ++i) {
        const TDVDirectoryItem& entry = dir.items(i);
        if (entry.kind() != format::kKindFolder) continue;
        QTreeWidgetItem* at = root;
        forEachComponent(entry.getName(), [&](std::string_view component) {
            QByteArray bytes = bytesOf(component);
            auto found = children.find({at, bytes});
            if (found != children.end()) {
                at = found.value();
                return;
            }
            QTreeWidgetItem* node = makeNode(captionOf(component), i, pictures.folder);
            node->setData(0, kComponentBytesRole, bytes);
            at->addChild(node);
            children.insert({at, std::move(bytes)}, node);
            at = node;
        });
    }
    tree->insertTopLevelItem(0, root);
    return root;
}

void expandTree(QTreeWidget* tree, int depth) {
    if (depth <= 0) {
        tree->collapseAll();
        return;
    }
    // Forgets every expanded node and opens levels 0 to depth - 1 in one layout,
    // where expanding node by node would lay the view out once per node.
    tree->expandToDepth(depth - 1);
}

void expandAll(QTreeWidget* tree) {
    tree->expandAll();
}

void collapseAll(QTreeWidget* tree) {
    tree->collapseAll();
}

bool checkdirectname2(const QString& name) {
    return checkNameComponent(name.toUtf8().toStdString()) == NameProblem::none;
}

const char* nameProblemKey(NameProblem problem) {
    return isClash(problem) ? "form1_mess_samedirectexist" : "form1_mess_directnameerr";
}

QTreeWidgetItem* previousSibling(const QTreeWidgetItem* node) {
    if (node == nullptr) return nullptr;
    // indexOfChild wants a non-const item but does not change it.
    auto* self = const_cast<QTreeWidgetItem*>(node);
    if (QTreeWidgetItem* parent = node->parent()) {
        const int i = parent->indexOfChild(self);
        return i > 0 ? parent->child(i - 1) : nullptr;
    }
    QTreeWidget* tree = node->treeWidget();
    if (tree == nullptr) return nullptr;
    const int i = tree->indexOfTopLevelItem(self);
    return i > 0 ? tree->topLevelItem(i - 1) : nullptr;
}

QTreeWidgetItem* findNodeByIndex(QTreeWidget* tree, int index) {
    QTreeWidgetItem* root = tree->topLevelItem(0);
    if (root == nullptr) return nullptr;
    // Pre-order without recursion: children pushed last to first pop first to last.
    std::vector<QTreeWidgetItem*> pending;
    for (int i = root->childCount() - 1; i >= 0; --i) pending.push_back(root->child(i));
    while (!pending.empty()) {
        QTreeWidgetItem* node = pending.back();
        pending.pop_back();
        if (entryIndexOf(node) == index) return node;
        for (int i = node->childCount() - 1; i >= 0; --i) pending.push_back(node->child(i));
    }
    return nullptr;
}

}  // namespace pv
