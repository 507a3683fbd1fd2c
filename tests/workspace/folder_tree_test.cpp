// The folder tree built from a container's directory: nodes, their entry
// indexes, expansion and the name checks.

#include "workspace/folder_tree.h"

#include "dv_test_access.h"
#include "store/dv.h"
#include "store/format.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Builds small containers in a temporary folder, turns their directory into a QTreeWidget and
// compares the result with an expected outline. The fixture's folder and page append entries, load
// makes the tree, and outline writes it as lines of caption and entry index. An index is a
// position in the directory, so the order of calls in a test decides the numbers it expects, and
// files use up numbers too. Further tests add single folders to a loaded tree, open and close
// levels, look nodes up and check names. The last one compares the bulk build with
// folder-by-folder additions on 3000 generated names.
QIcon plainIcon(Qt::GlobalColor color) {
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// The nodes below root in pre-order, one line each: two spaces per level below
// the root's children, the caption in brackets, the entry index.
std::vector<std::string> outline(const QTreeWidgetItem* root) {
    // The lambda calls itself, so it needs a named std::function captured by reference. The root
    // is not printed: its children are level 0, and a folder Y with index 1 below one of them
    // gives "  [Y] 1".
    std::vector<std::string> lines;
    std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* node,
                                                                int level) {
        for (int i = 0; i < node->childCount(); ++i) {
            const QTreeWidgetItem* child = node->child(i);
            lines.push_back(std::string(static_cast<std::size_t>(level) * 2, ' ') + "[" +
                            child->text(0).toStdString() + "] " +
                            std::to_string(pv::entryIndexOf(child)));
            walk(child, level + 1);
        }
    };
    walk(root, 0);
    return lines;
}

// Every node below and including root, pre-order.
std::vector<QTreeWidgetItem*> allNodes(QTreeWidgetItem* root) {
    // The vector is its own queue: its size is read anew in each round, so children appended here
    // get their turn later and nodes come out level by level. An index is used because push_back
    // can move the elements. The callers here do not depend on the order.
    std::vector<QTreeWidgetItem*> nodes{root};
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        for (int c = 0; c < nodes[i]->childCount(); ++c) nodes.push_back(nodes[i]->child(c));
    }
    return nodes;
}

class FolderTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp makes googletest skip the test body, so the tests can use dv_
        // without checking it.
        ASSERT_TRUE(scratch_.isValid());
        pv::Status st;
        dv_ =
            pv::TDV::createNew(scratch_.filePath(QStringLiteral("t.wp")).toStdString(), "pw", &st);
        ASSERT_TRUE(dv_) << st.message();
        tree_.setColumnCount(1);
        tree_.setHeaderHidden(true);
        // Two separately made pixmaps have different cache keys, while copies of an icon keep the
        // key, so cacheKey() tells which picture a node got.
        pictures_ = {plainIcon(Qt::red), plainIcon(Qt::blue)};
    }

    // Appends a folder entry with exactly this full name, as a container from
    // elsewhere may hold it (the engine's addFolder takes one sound name); gives
    // its index.
    int folder(const std::string& name) {
        pv::TDVDirectoryItem item;
        item.setKind(pv::format::kKindFolder);
        item.setName(name);
        return pv::TDVTestAccess::directory(*dv_).add(item);
    }

    // Stores a small page in the folder entry `in` (-1 the root); gives its index.
    int page(int in, const std::string& name) {
        const QString source = scratch_.filePath(QStringLiteral("source.htm"));
        QFile file(source);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function must
        // return an int.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html>page</html>");
        // Closing writes out the buffered bytes before the path is handed to addFile.
        file.close();
        pv::TDV::AddFileArgs args;
        args.folder = in;
        args.sourcePath = source.toStdString();
        args.storedName = name;
        int index = -1;
        const pv::Status st = dv_->addFile(args, &index);
        EXPECT_TRUE(st.ok()) << st.message();
        return index;
    }

    QTreeWidgetItem* load() {
        return pv::loadFolderTree(&tree_, dv_->directory(), QStringLiteral("Root"), pictures_);
    }

    // Declared first and so destroyed last: the container goes before the folder that holds its
    // file is removed.
    QTemporaryDir scratch_;
    std::unique_ptr<pv::TDV> dv_;
    QTreeWidget tree_;
    pv::TreePictures pictures_;
};

using Lines = std::vector<std::string>;

TEST_F(FolderTreeTest, WithoutFoldersTheRootStandsAloneAndReloadingReplacesAllNodes) {
    // The file takes entry 0, so the folder added later has index 1 although it is the only node
    // below the root.
    page(-1, "loose.htm");
    QTreeWidgetItem* root = load();
    ASSERT_EQ(tree_.topLevelItemCount(), 1);
    EXPECT_EQ(tree_.topLevelItem(0), root);
    EXPECT_EQ(root->text(0), QStringLiteral("Root"));
    EXPECT_EQ(pv::entryIndexOf(root), -1);
    EXPECT_EQ(root->icon(0).cacheKey(), pictures_.root.cacheKey());
    EXPECT_EQ(root->childCount(), 0);

    folder("Later");
    root = load();
    EXPECT_EQ(tree_.topLevelItemCount(), 1);
    EXPECT_EQ(outline(root), (Lines{"[Later] 1"}));
}

TEST_F(FolderTreeTest, EachFolderOfAChainCarriesItsOwnIndexAndFilesGetNoNode) {
    const int x = folder("X");
    const int y = folder("X/Y");
    page(y, "inside.htm");
    // X and Y have 0 and 1 and the page took 2, so Z gets 3.
    const int z = folder("X/Y/Z");
    QTreeWidgetItem* root = load();
    EXPECT_EQ(outline(root), (Lines{"[X] " + std::to_string(x), "  [Y] " + std::to_string(y),
                                    "    [Z] " + std::to_string(z)}));
    for (QTreeWidgetItem* node : allNodes(root)) {
        if (node == root) continue;
        EXPECT_EQ(node->icon(0).cacheKey(), pictures_.folder.cacheKey())
            << node->text(0).toStdString();
    }
}

TEST_F(FolderTreeTest, AComponentWithoutNodeTakesTheIndexOfTheFolderThatNeededIt) {
    folder("X/Y");  // 0: makes X as well
    folder("X");    // 1: found by caption, X keeps 0
    folder("X/W");  // 2
    folder("V/U");  // 3
    // X stays at 0 although entry 1 is the one named exactly X. V never gets an entry of its own,
    // so it shares 3 with U.
    EXPECT_EQ(outline(load()), (Lines{"[X] 0", "  [Y] 0", "  [W] 2", "[V] 3", "  [U] 3"}));
}

TEST_F(FolderTreeTest, CaptionsMatchExactlyAndChildrenKeepTheOrderTheyCameIn) {
    folder("b");       // 0
    folder("Docs");    // 1
    folder("docs");    // 2
    folder("a");       // 3
    folder("Docs/x");  // 4
    folder("docs/x");  // 5
    folder("Docs");    // 6: a second entry of the same name adds nothing
    folder(" a");      // 7: never trimmed
    // Each x goes below the parent spelled in the same case: entry 4 under Docs, entry 5 under
    // docs.
    EXPECT_EQ(outline(load()),
              (Lines{"[b] 0", "[Docs] 1", "  [x] 4", "[docs] 2", "  [x] 5", "[a] 3", "[ a] 7"}));
}

struct SplitCase {
    const char* name;
    Lines nodes;
};

class FolderTreeSplit : public FolderTreeTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(FolderTreeSplit, NamesSplitAtEverySlash) {
    folder(GetParam().name);
    EXPECT_EQ(outline(load()), GetParam().nodes);
}

// One slash at the start and one at the end are dropped, and the rest is split with empty parts
// kept. So "/a/b" gives a and b, but "//a" leaves "/a", an empty node with a below it, and "a//"
// leaves "a/", which is a with an empty child. Each case has its own container, so the single
// folder has index 0 and gives it to its nodes.
INSTANTIATE_TEST_SUITE_P(
    Names, FolderTreeSplit,
    ::testing::Values(SplitCase{"a//b", {"[a] 0", "  [] 0", "    [b] 0"}},
                      SplitCase{"/a/b", {"[a] 0", "  [b] 0"}},
                      SplitCase{"a/b/", {"[a] 0", "  [b] 0"}},
                      SplitCase{"a//", {"[a] 0", "  [] 0"}}, SplitCase{"//a", {"[] 0", "  [a] 0"}},
                      SplitCase{" a / b", {"[ a ] 0", "  [ b] 0"}},
                      SplitCase{"Fotos/M\xC3\xBCll", {"[Fotos] 0", "  [M\xC3\xBCll] 0"}}));

TEST_F(FolderTreeTest, NamesAreShownAsUtf8) {
    folder("\xE6\x97\xA5\xE8\xA8\x98/\xC3\xA9t\xC3\xA9");
    QTreeWidgetItem* root = load();
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(root->child(0)->text(0), QString::fromUtf8("\xE6\x97\xA5\xE8\xA8\x98"));
    ASSERT_EQ(root->child(0)->childCount(), 1);
    EXPECT_EQ(root->child(0)->child(0)->text(0), QStringLiteral("\u00E9t\u00E9"));
}

// Bytes that are not UTF-8 (a container from elsewhere, a code page's byte it
// does not define) would all show as one replacement character: two folders
// differing only there must stay two nodes, and say which byte they hold.
TEST_F(FolderTreeTest, FoldersDifferingOnlyInBytesThatAreNotUtf8StayApart) {
    folder("a\xFF");     // 0
    folder("a\xFE");     // 1
    folder("a\xFE/in");  // 2
    QTreeWidgetItem* root = load();
    // Such a byte is shown as four plain characters: a backslash, x and two hex digits. Entry 2
    // finds the node of entry 1 by this same caption, so its last part lands there.
    EXPECT_EQ(outline(root), (Lines{"[a\\xff] 0", "[a\\xfe] 1", "  [in] 2"}));

    QTreeWidget single;
    QTreeWidgetItem* top = new QTreeWidgetItem;
    single.addTopLevelItem(top);
    // The same folders, one at a time: both routes must write such bytes alike, or a folder added
    // to a loaded tree would miss its parent.
    for (int i = 0; i < 3; ++i) pv::addDirectPath(&single, top, dv_->directory(), i, pictures_);
    EXPECT_EQ(outline(top), outline(root));
}

TEST_F(FolderTreeTest, SingleAdditionsJoinTheLoadedTreeByTheSameRule) {
    folder("X");    // 0
    folder("X/Y");  // 1
    QTreeWidgetItem* root = load();
    const int added = folder("X/New/Deep");
    // X is found, New and Deep are not: both are created with index 2, that of the new entry.
    pv::addDirectPath(&tree_, root, dv_->directory(), added, pictures_);
    EXPECT_EQ(outline(root), (Lines{"[X] 0", "  [Y] 1", "  [New] 2", "    [Deep] 2"}));

    QTreeWidgetItem* x = root->child(0);
    // The index is for a node that has to be made. X is found and returned, while x differs in
    // case and becomes a new last child with index 9.
    EXPECT_EQ(pv::findOrAddNode(&tree_, root, QStringLiteral("X"), 9, pictures_), x);
    QTreeWidgetItem* lower = pv::findOrAddNode(&tree_, root, QStringLiteral("x"), 9, pictures_);
    EXPECT_NE(lower, x);
    EXPECT_EQ(root->indexOfChild(lower), root->childCount() - 1);
    EXPECT_EQ(pv::entryIndexOf(lower), 9);
    EXPECT_EQ(lower->icon(0).cacheKey(), pictures_.folder.cacheKey());
}

// Root
//   A
//     B
//       C
//   D
// A node without children counts as expanded once opened, as it does in Qt.
class FolderTreeExpansion : public FolderTreeTest {
protected:
    void SetUp() override {
        FolderTreeTest::SetUp();
        // This one entry makes A, B and C, so the three share an index; the tests on this tree go
        // by caption.
        folder("A/B/C");
        folder("D");
        load();
        tree_.show();
        QApplication::processEvents();
    }
    // A set of captions is enough because the five captions differ; two open nodes with the same
    // caption would count once.
    std::set<std::string> expanded() {
        std::set<std::string> names;
        for (QTreeWidgetItem* node : allNodes(tree_.topLevelItem(0))) {
            if (node->isExpanded()) names.insert(node->text(0).toStdString());
        }
        return names;
    }
};

TEST_F(FolderTreeExpansion, ADepthOpensTheLevelsAboveIt) {
    // With the root at level 0, a depth opens the nodes whose level is below it: 2 opens Root (0),
    // A and D (1), while B (2) stays shut. C is at level 3, so it is closed at depth 3 and open at
    // 9, which may exceed the deepest level.
    const std::vector<std::pair<int, std::set<std::string>>> cases = {
        {0, {}},
        {1, {"Root"}},
        {2, {"Root", "A", "D"}},
        {3, {"Root", "A", "B", "D"}},
        {9, {"Root", "A", "B", "C", "D"}},
    };
    for (const auto& [depth, open] : cases) {
        // Start from everything open, so the collapse that comes first is seen too.
        pv::expandAll(&tree_);
        pv::expandTree(&tree_, depth);
        EXPECT_EQ(expanded(), open) << "depth " << depth;
    }
}

TEST_F(FolderTreeExpansion, ExpandAllAndCollapseAllReachEveryNode) {
    pv::expandAll(&tree_);
    EXPECT_EQ(expanded(), (std::set<std::string>{"Root", "A", "B", "C", "D"}));
    pv::collapseAll(&tree_);
    EXPECT_EQ(expanded(), std::set<std::string>{});
}

TEST(FolderTreeNames, Checkdirectname2RefusesBlankNamesAndSlashes) {
    // A blank inside a name is accepted, one at either end is not, and both kinds of slash and
    // ".." are refused. The tree is more lenient: it shows a folder named " a", since a container
    // may already hold one.
    const std::vector<std::pair<QString, bool>> cases = {
        {QStringLiteral("a"), true},      {QStringLiteral(" a"), false},
        {QStringLiteral("a b "), false},  {QStringLiteral("a b"), true},
        {QStringLiteral("a\\b"), false},  {QStringLiteral(".."), false},
        {QStringLiteral(""), false},      {QStringLiteral("   "), false},
        {QStringLiteral("\t \n"), false}, {QStringLiteral("a/b"), false},
        {QStringLiteral("/"), false},     {QStringLiteral(" a/"), false},
        {QStringLiteral("\u00E9"), true},
    };
    for (const auto& [name, ok] : cases) {
        EXPECT_EQ(pv::checkdirectname2(name), ok) << '"' << name.toStdString() << '"';
    }
}

TEST_F(FolderTreeTest, PreviousSiblingStaysWithinOneParent) {
    folder("X");
    folder("Y");
    folder("Y/inner");
    folder("Z");
    QTreeWidgetItem* root = load();
    QTreeWidgetItem* x = root->child(0);
    QTreeWidgetItem* y = root->child(1);
    QTreeWidgetItem* z = root->child(2);
    EXPECT_EQ(pv::previousSibling(z), y);
    EXPECT_EQ(pv::previousSibling(y), x);
    EXPECT_EQ(pv::previousSibling(x), nullptr);
    // A first child has no previous sibling, and the search does not climb to its parent or to X.
    EXPECT_EQ(pv::previousSibling(y->child(0)), nullptr);
    EXPECT_EQ(pv::previousSibling(root), nullptr);
    EXPECT_EQ(pv::previousSibling(nullptr), nullptr);
}

TEST_F(FolderTreeTest, FindNodeByIndexGivesTheFirstNodeDepthFirst) {
    const int deep = folder("P/Q/R");  // P, Q and R all carry this index
    folder("P");
    // Entry 1 is a second P and adds no node, so S is entry 2. It comes after Q below P, hence
    // child(1) further down.
    const int s = folder("P/S");
    const int file = page(s, "page.htm");
    const int t = folder("T");
    QTreeWidgetItem* root = load();
    QTreeWidgetItem* p = root->child(0);
    EXPECT_EQ(pv::findNodeByIndex(&tree_, deep), p);
    EXPECT_EQ(pv::findNodeByIndex(&tree_, s), p->child(1));
    EXPECT_EQ(pv::findNodeByIndex(&tree_, t), root->child(1));
    EXPECT_EQ(pv::findNodeByIndex(&tree_, -1), nullptr) << "the root is not looked at";
    EXPECT_EQ(pv::findNodeByIndex(&tree_, file), nullptr);
    EXPECT_EQ(pv::findNodeByIndex(&tree_, 1000), nullptr);
    // clear() deletes the nodes, so root and p must not be used after it.
    tree_.clear();
    EXPECT_EQ(pv::findNodeByIndex(&tree_, deep), nullptr);
}

// The bulk build looks components up in a hash; it must give exactly the tree that
// adding every folder with the linear findOrAddNode gives, on a shape with the
// awkward cases mixed in: children listed before parents, duplicate and case-twin
// names, empty components, leading and trailing slashes.
TEST_F(FolderTreeTest, BulkBuildEqualsFolderByFolderAdditions) {
    // A fixed seed gives the same names in each run, so a failure can be repeated. Unsigned
    // multiplication wraps by definition, and the result comes from the upper half because the low
    // bits of such a generator repeat after few steps. next(n) gives 0 to n - 1, and n must not be
    // 0.
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int i = 0; i < 3000; ++i) {
        std::string name = "t" + std::to_string(next(50));
        if (next(2)) name += "/s" + std::to_string(next(20));
        if (next(3) == 0) name += "/u" + std::to_string(next(8));
        // From "t7/s3" the first four cases make "T7/s3", "/t7/s3", "t7/s3/" and "t7/s3//e". By
        // the split rules the second and third lead to the same nodes as the plain name, which
        // seven of the twelve draws leave unchanged.
        switch (next(12)) {
            case 0:
                name[0] = 'T';
                break;
            case 1:
                name = "/" + name;
                break;
            case 2:
                name += "/";
                break;
            case 3:
                name += "//e";
                break;
            case 4:
                name += "/\xC3\xA9";
                break;
            default:
                break;
        }
        folder(name);
        // Files mixed in after every tenth folder make entry indexes differ from a count of
        // folders, so a build that confused the two would fail.
        if (i % 10 == 0) page(-1, "p" + std::to_string(i) + ".htm");
    }
    const Lines bulk = outline(load());

    QTreeWidget reference;
    auto* root = new QTreeWidgetItem;
    root->setText(0, QStringLiteral("Root"));
    reference.addTopLevelItem(root);
    for (int i = 0; i < dv_->directory().count(); ++i) {
        if (dv_->directory().items(i).isFolder()) {
            pv::addDirectPath(&reference, root, dv_->directory(), i, pictures_);
        }
    }
    const Lines oneByOne = outline(root);
    // Keeps the comparison from passing on two nearly empty trees.
    EXPECT_GT(oneByOne.size(), 1000u);
    // The sizes must agree before the loop indexes both lists. Going line by line then stops at
    // the first difference instead of printing both outlines whole.
    ASSERT_EQ(bulk.size(), oneByOne.size());
    for (std::size_t i = 0; i < bulk.size(); ++i) {
        ASSERT_EQ(bulk[i], oneByOne[i]) << "line " << i;
    }
}

}  // namespace
