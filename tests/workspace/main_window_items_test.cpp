// The main window's item list and item commands, driven through its menu items
// with the user's answers given by ScriptedAnswers, on a real container in a
// scratch folder and the delivered English texts.

#include "main_window_items_fixture.h"

namespace {

// The pages are added in the order b, c, a, which is neither name order nor its reverse, so a
// sorted name column can be told from entry order.
TEST_F(MainWindowItemsTest, HeaderClicksToggleOneSortOrderThatARebuildForgets) {
    select(QStringLiteral("Travel"));
    addPages({{"b.htm", 9}, {"c.htm", 100}, {"a.htm", 10}});
    ASSERT_EQ(column(0), (QStringList{"b.htm", "c.htm", "a.htm"}));
    EXPECT_EQ(column(2), (QStringList{"9", "100", "10"}));

    QHeaderView* header = list()->reportView()->header();
    const struct {
        // The column to click, then the page names expected from top to bottom after that click.
        // Each row builds on the sort order the row before it left behind.
        int column;
        QStringList names;
    } clicks[] = {
        {2, {"a.htm", "c.htm", "b.htm"}},  // ascending, sizes as text: 10, 100, 9
        {2, {"b.htm", "c.htm", "a.htm"}},  // the same column again: descending
        {0, {"a.htm", "b.htm", "c.htm"}},  // the toggle is shared: ascending again
        {0, {"c.htm", "b.htm", "a.htm"}},
    };
    for (const auto& click : clicks) {
        // A real mouse click, placed 5 pixels inside the section's left edge and at half the
        // header's height, so it lands on the section and not on the border used for resizing.
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, Qt::NoModifier,
            QPoint(header->sectionViewportPosition(click.column) + 5, header->height() / 2));
        EXPECT_EQ(column(0), click.names) << "column " << click.column;
    }

    // Leaving the folder and coming back makes the window fill the list again. The last click left
    // c, b, a, so the entry order found below shows that the sort was dropped.
    select(QStringLiteral("Other"));
    EXPECT_EQ(list()->rowCount(), 0);
    select(QStringLiteral("Travel"));
    EXPECT_EQ(column(0), (QStringList{"b.htm", "c.htm", "a.htm"}));  // entry order again
}

// The disk folder holds a page, a companion folder with a picture, and a subfolder with a page of
// its own. It is imported below Travel, which must be the current folder again afterwards.
TEST_F(MainWindowItemsTest, AFolderImportRebuildsTheTreeOnceAndSelectsTheFolderAgain) {
    const std::string trip = scratch_ / "Trip";
    writeFile(trip + "/a.htm", "page a");
    writeFile(trip + "/a.files/img.gif", "GIF");
    writeFile(trip + "/sub/b.html", "page b");
    select(QStringLiteral("Travel"));
    // The folder import takes its answer from paths, whereas the page import in addPages() takes
    // it from files.
    answers_.paths.push_back(q(trip));

    trigger(pv::Command::N_input_direct);

    EXPECT_TRUE(answers_.messageTexts().empty());
    ASSERT_NE(tree()->currentItem(), nullptr);
    EXPECT_EQ(tree()->currentItem()->text(0), QStringLiteral("Travel"));
    QTreeWidgetItem* imported = node(QStringLiteral("Trip"));
    ASSERT_NE(imported, nullptr);
    // The imported folder hangs below the folder that was selected, and its subfolder below it in
    // turn, so the disk's nesting is kept.
    EXPECT_EQ(imported->parent(), node(QStringLiteral("Travel")));
    ASSERT_NE(node(QStringLiteral("sub")), nullptr);
    EXPECT_EQ(node(QStringLiteral("sub"))->parent(), imported);

    select(QStringLiteral("Trip"));
    EXPECT_EQ(column(0), QStringList{"a.htm"});
    // "page a" is 6 bytes. The 3 bytes of the companion picture are not counted, and the picture
    // has no row of its own.
    EXPECT_EQ(column(2), QStringList{"6"});
    select(QStringLiteral("sub"));
    EXPECT_EQ(column(0), QStringList{"b.html"});
    // Saved: no backup is left beside the container.
    EXPECT_FALSE(std::filesystem::exists(pv::backupPathFor(container_)));
}

TEST_F(MainWindowItemsTest, PagePropertiesOfTheSelectedRowShowItsDates) {
    // Read before the page is written and compared again after the dialog, so a run that crosses
    // midnight is skipped instead of failing on the dates.
    const std::string today = pv::todayDate();
    select(QStringLiteral("Travel"));
    addPages({{"p.htm", 4}});
    list()->selectRow(0);
    std::map<std::string, QString> labels;
    // The properties dialog is modal, so trigger() does not return until it closes. The timer
    // fires inside the dialog's event loop, copies its labels and closes it.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // Ticks that come before the dialog is up do nothing.
        if (!modal) return;
        for (QLabel* label : modal->findChildren<QLabel*>()) {
            labels[label->objectName().toStdString()] = label->text();
        }
        modal->close();
    });
    watcher.start(10);

    trigger(pv::Command::N_propery_file);

    if (pv::todayDate() != today) GTEST_SKIP() << "the day changed during the test";
    const QString created = QString::fromStdString(pv::getText("form_filep_Label1"));
    // Guards the lookups below: operator[] on the map would quietly add an empty text for a label
    // that was never collected.
    ASSERT_FALSE(labels.empty());
    // The page was written just now: every date is today's, eight digits.
    EXPECT_EQ(labels["Label1"], created + q(today));
    EXPECT_EQ(labels["Label2"],
              QString::fromStdString(pv::getText("form_filep_Label2")) + q(today));
    EXPECT_EQ(labels["Label3"],
              QString::fromStdString(pv::getText("form_filep_Label3")) + q(today));
}

// A delete removes entries that may lie before the folder shown again (here
// a page moved into Zed after Mid and Zed were made): the reload finds that
// folder by its path, not by an entry index the delete has shifted.
TEST_F(MainWindowItemsTest, AfterADeleteTheReloadSelectsTheFolderByItsPath) {
    const struct {
        const char* what;
        pv::Command command;
        bool selectRow;
        QString shownAfter;
    } cases[] = {
        {"a page of the folder deleted", pv::Command::N_del_file, true, QStringLiteral("Zed")},
        {"the folder deleted", pv::Command::N_del_direct, false, QStringLiteral("Mid")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pv::TDV* dv = TForm1TestAccess::dv(*window_);
        ASSERT_NE(dv, nullptr);
        // Clears what the first case left behind, and finds nothing on the first pass. Each index
        // is looked up just before its delete, because every delete can shift the entries after
        // it.
        for (const char* gone : {"Mid", "Zed", "Tail"}) {
            const int at = dv->directory().indexOfFolder(gone);
            if (at >= 0) dv->deleteEntry(at);
        }
        writeFile(scratch_ / "x.htm", "page x");
        pv::TDV::AddFileArgs page;
        page.sourcePath = scratch_ / "x.htm";
        int x = -1;
        ASSERT_TRUE(dv->addFile(page, &x).ok());
        for (const char* folder : {"Mid", "Zed", "Tail"})
            ASSERT_TRUE(dv->addFolder(-1, folder).ok());
        ASSERT_TRUE(dv->moveItem(x, "Zed").ok());
        // Guards the premise of the test. If the page, Mid, Zed and Tail lie at n to n+3, removing
        // the page moves Tail to n+2, where Zed was, so a reload by the old index would select
        // Tail.
        ASSERT_LT(x, dv->directory().indexOfFolder("Zed"));
        ASSERT_TRUE(dv->flush().ok());
        // The entries were changed directly in the store, so the tree must be rebuilt before
        // select() can find the new folders.
        TForm1TestAccess::reload(*window_);

        select(QStringLiteral("Zed"));
        if (c.selectRow) {
            ASSERT_EQ(column(0), QStringList{"x.htm"});
            list()->selectRow(0);
        }
        // Assigned, not appended, so that no answer from the case before can be left in the queue.
        answers_.messages = {Tform_messbox::kYes};
        trigger(c.command);

        ASSERT_NE(tree()->currentItem(), nullptr);
        // With the page deleted, Zed itself is shown again. With Zed deleted, its neighbour Mid is
        // shown and not Tail, which follows it.
        EXPECT_EQ(tree()->currentItem()->text(0), c.shownAfter);
        // The page is gone in both cases, since deleting the folder takes its page along. Tail
        // must survive both.
        EXPECT_EQ(TForm1TestAccess::dv(*window_)->directory().indexOfName("Zed/x.htm"), -1);
        EXPECT_GE(TForm1TestAccess::dv(*window_)->directory().indexOfFolder("Tail"), 0);
    }
}

// --- bookmarks, memos and the find window ---

int indexOf(TForm1& window, const std::string& name) {
    // The index is looked up anew at each call, because adding and deleting entries can shift it.
    // It is -1 when no entry has the name.
    return TForm1TestAccess::dv(window)->directory().indexOfName(name);
}

// Takes the container itself, so it reads the one in the window as well as one opened again from
// disk. As with setNote(), which is 0 for the bookmark and 1 for the memo. A missing name fails
// the test and gives an empty text, so items() is not called with -1.
std::string noteOf(const pv::TDV& dv, const std::string& name, int which) {
    const int i = dv.directory().indexOfName(name);
    EXPECT_GE(i, 0) << name;
    if (i < 0) return {};
    const pv::TDVDirectoryItem& e = dv.directory().items(i);
    return which == 0 ? e.getBookmark() : e.getMemo();
}

TEST_F(MainWindowItemsTest, NotesOfFoldersAndPagesAreKeptInMemoryAndWrittenAtClose) {
    select(QStringLiteral("Travel"));
    addPages({{"rome.htm", 3}});
    pv::TDV* dv = TForm1TestAccess::dv(*window_);
    dv->setNote(indexOf(*window_, "Travel/rome.htm"), 0, "Old mark");
    // Flushed so that the change seen further down can come only from the commands, not from this
    // preparation.
    ASSERT_TRUE(dv->flush().ok());

    // Two answers for three dialogs, used in order: the bookmark of Travel, then the memo of the
    // page. The third dialog finds the queue empty.
    answers_.notes = {QStringLiteral("Trip"), QStringLiteral("one\ntwo\nthree")};
    trigger(pv::Command::N_bookmark_direct);
    list()->selectRow(0);
    trigger(pv::Command::n_memo_file);
    trigger(pv::Command::n_bookmark_file);  // no answer queued: cancelled

    std::vector<std::pair<int, QString>> asked;
    for (const auto& question : answers_.questions) {
        // Keeps the kind of note asked for, 0 or 1, and the text the dialog started with. The last
        // dialog must offer "Old mark", the bookmark already stored.
        if (question.kind == "note") asked.emplace_back(question.number, question.text);
    }
    EXPECT_EQ(asked, (std::vector<std::pair<int, QString>>{
                         {0, QString()}, {1, QString()}, {0, QStringLiteral("Old mark")}}));
    EXPECT_TRUE(TForm1TestAccess::dv(*window_)->changed()) << "unsaved until the next flush";
    EXPECT_FALSE(std::filesystem::exists(pv::backupPathFor(container_)));

    // Destroying the window is what writes the notes here. The file is opened again afterwards, so
    // the checks read the disk and not the window's memory.
    window_.reset();  // the program ends with the container open
    pv::Status status;
    auto reopened = pv::TDV::openExisting(container_, "pw", &status);
    ASSERT_TRUE(reopened) << status.message();
    EXPECT_EQ(noteOf(*reopened, "Travel", 0), "Trip");
    EXPECT_EQ(noteOf(*reopened, "Travel", 1), "");
    EXPECT_EQ(noteOf(*reopened, "Travel/rome.htm", 1), "one\ntwo\nthree");
    EXPECT_EQ(noteOf(*reopened, "Travel/rome.htm", 0), "Old mark");
}

TEST_F(MainWindowItemsTest, ACancelledOrUnchangedNoteWritesNothing) {
    select(QStringLiteral("Travel"));
    addPages({{"rome.htm", 3}});
    pv::TDV* dv = TForm1TestAccess::dv(*window_);
    dv->setNote(indexOf(*window_, "Travel/rome.htm"), 0, "Old mark");
    ASSERT_TRUE(dv->flush().ok());
    // Taken after the flush, as the time the file must still have when the window is gone.
    const auto written = std::filesystem::last_write_time(container_);

    // OK on the text as it was, then three dialogs cancelled.
    answers_.notes = {QStringLiteral("Old mark")};
    list()->selectRow(0);
    trigger(pv::Command::n_bookmark_file);
    trigger(pv::Command::n_memo_file);
    trigger(pv::Command::N_bookmark_direct);
    trigger(pv::Command::N_memo_direct);
    // Shows that all four dialogs really came up, so the unchanged file is not the result of
    // commands that never ran.
    EXPECT_EQ(std::count_if(answers_.questions.begin(), answers_.questions.end(),
                            [](const auto& q) { return q.kind == "note"; }),
              4);
    EXPECT_FALSE(TForm1TestAccess::dv(*window_)->changed());

    window_.reset();  // the program ends with the container open
    // An equal time means that closing did not rewrite the container either.
    EXPECT_EQ(std::filesystem::last_write_time(container_), written);
    EXPECT_FALSE(std::filesystem::exists(pv::backupPathFor(container_)));
}

TEST_F(MainWindowItemsTest, WithoutBookmarksTheListIsOneBlankRowAndOkAndRemoveAreOff) {
    runFind(*window_, pv::Command::N_bookmark, [](Tform_find& find) {
        // The blank row reads as a list with one empty text, not as an empty list.
        EXPECT_EQ(find.rows(), QStringList{QString()});
        EXPECT_FALSE(find.control("Panel_find")->isVisible());
        // Label_b belongs to Remove and Label_b1 to OK. Each button is switched on and off through
        // the label's parent widget, so that is where the state is read.
        EXPECT_FALSE(find.control("Label_b")->parentWidget()->isEnabled());
        EXPECT_FALSE(find.control("Label_b1")->parentWidget()->isEnabled());
        // Enter on the blank row does nothing.
        QTest::keyClick(grid(find), Qt::Key_Return);
        EXPECT_TRUE(find.isVisible());
    });
}

TEST_F(MainWindowItemsTest, BookmarkListRemovesMarksAndGoesToTheChosenPage) {
    select(QStringLiteral("Travel"));
    addPages({{"rome.htm", 3}, {"paris.htm", 4}});
    pv::TDV* dv = TForm1TestAccess::dv(*window_);
    dv->setNote(indexOf(*window_, "Travel"), 0, "Trip");
    dv->setNote(indexOf(*window_, "Other"), 0, "Elsewhere");
    dv->setNote(indexOf(*window_, "Travel/paris.htm"), 0, "Paris page");
    // Starts from another folder, so that ending up in Travel can only be the work of the find
    // window.
    select(QStringLiteral("Other"));

    runFind(*window_, pv::Command::N_bookmark, [&](Tform_find& find) {
        // Rows follow the entries: the fixture made Travel and Other before the pages were added,
        // so the page's mark comes last.
        EXPECT_EQ(find.rows(), (QStringList{"Trip", "Elsewhere", "Paris page"}));
        grid(find)->setCurrentCell(1, 0);
        wstest::click(find.control("Label_b"));  // Remove
        EXPECT_EQ(find.rows(), (QStringList{"Trip", "Paris page"}));
        // The mark is gone from the container while the find window is still open, not only from
        // its rows.
        EXPECT_EQ(noteOf(*TForm1TestAccess::dv(*window_), "Other", 0), "");
        // From the keyboard: down to the page's row, Enter goes to it.
        grid(find)->setFocus();
        QTest::keyClick(grid(find), Qt::Key_Down);
        QTest::keyClick(grid(find), Qt::Key_Return);
        EXPECT_FALSE(find.isVisible());
    });
    ASSERT_NE(tree()->currentItem(), nullptr);
    EXPECT_EQ(tree()->currentItem()->text(0), QStringLiteral("Travel"));
    ASSERT_EQ(list()->selectedRows().size(), 1);
    EXPECT_EQ(list()->caption(list()->selectedRows().first()), QStringLiteral("paris.htm"));
    // The window's focus, which it takes up again as the dialog closes.
    EXPECT_EQ(window_->focusWidget(), list()->currentView());

    // A folder's row selects the folder and gives the tree the focus.
    select(QStringLiteral("Other"));
    runFind(*window_, pv::Command::N_bookmark, [](Tform_find& find) {
        EXPECT_EQ(find.rows(), (QStringList{"Trip", "Paris page"}));
        // No row is chosen first, so Enter acts on the first one, Trip, which is the bookmark of
        // the folder Travel.
        QTest::keyClick(grid(find), Qt::Key_Return);
        EXPECT_FALSE(find.isVisible());
    });
    ASSERT_NE(tree()->currentItem(), nullptr);
    EXPECT_EQ(tree()->currentItem()->text(0), QStringLiteral("Travel"));
    EXPECT_EQ(window_->focusWidget(), tree());

    // The list is filled anew each time: the removed mark stays gone.
    runFind(*window_, pv::Command::N_bookmark, [](Tform_find& find) {
        EXPECT_EQ(find.rows(), (QStringList{"Trip", "Paris page"}));
        // Removing every row leaves one blank row with OK and Remove off.
        for (int n = 0; n < 2; ++n) wstest::click(find.control("Label_b"));
        EXPECT_EQ(find.rows(), QStringList{QString()});
        EXPECT_FALSE(find.control("Label_b1")->parentWidget()->isEnabled());
        EXPECT_FALSE(find.control("Label_b")->parentWidget()->isEnabled());
    });
    // The rows were removed one by one in the window. The container itself must have no bookmark
    // left either.
    EXPECT_TRUE(TForm1TestAccess::dv(*window_)->listBookmarks().empty());
}

// The container gets Travel/Rome/walk.htm and Travel/rome.htm, so a folder and a page share a name
// apart from case and extension, and one page lies below a folder that matches.
TEST_F(MainWindowItemsTest, SearchByNameInEachScope) {
    select(QStringLiteral("Travel"));
    ASSERT_TRUE(
        TForm1TestAccess::dv(*window_)->addFolder(indexOf(*window_, "Travel"), "Rome").ok());
    // The folder Rome was added directly in the store, so the tree shows it only after this
    // reload.
    TForm1TestAccess::reload(*window_);
    select(QStringLiteral("Rome"));
    addPages({{"walk.htm", 1}});
    select(QStringLiteral("Travel"));
    addPages({{"rome.htm", 1}});

    runFind(*window_, pv::Command::N_find, [](Tform_find& find) {
        auto* edit = qobject_cast<QLineEdit*>(find.control("Edit1"));
        auto* folders = qobject_cast<QCheckBox*>(find.control("CheckBox1"));
        auto* items = qobject_cast<QCheckBox*>(find.control("CheckBox2"));
        ASSERT_TRUE(edit && folders && items);
        EXPECT_TRUE(find.control("Panel_find")->isVisible());
        EXPECT_FALSE(find.control("Label_b")->isVisible()) << "no Remove in this mode";
        EXPECT_FALSE(folders->isChecked());
        EXPECT_TRUE(items->isChecked());
        EXPECT_EQ(find.focusWidget(), edit);
        // Each case gives the typed text, the state of the two boxes and the rows expected. For
        // "rome" among the items, walk.htm is not listed although its path contains Rome. For
        // "travel/", the folder Travel is not listed, since its own path has no slash.
        const struct {
            const char* name;
            QString text;
            bool folders;
            bool items;
            QStringList rows;
        } cases[] = {
            {"items: own name only", "rome", false, true, {"Travel/rome.htm"}},
            {"folders: full path", "rome", true, false, {"Travel/Rome"}},
            {"both, entry order", "ROME", true, true, {"Travel/Rome", "Travel/rome.htm"}},
            {"path text matches folders only", "travel/", true, true, {"Travel/Rome"}},
            {"a leading blank is searched", " rome", true, true, {QString()}},
            {"neither box", "rome", false, false, {QString()}},
            {"nothing found", "zzz", true, true, {QString()}},
        };
        for (const auto& c : cases) {
            folders->setChecked(c.folders);
            items->setChecked(c.items);
            edit->setFocus();
            edit->clear();
            // Typed key by key into the emptied field and run with Return, as a user would do it.
            // The button is tried after the table.
            QTest::keyClicks(edit, c.text);
            QTest::keyClick(edit, Qt::Key_Return);
            EXPECT_EQ(find.rows(), c.rows) << c.name;
            // OK is on just when there is a row to go to, so it is off whenever the list is the
            // single blank row.
            EXPECT_EQ(find.control("Label_b1")->parentWidget()->isEnabled(),
                      !c.rows.first().isEmpty())
                << c.name;
        }
        // A blank search text changes nothing; the search button runs it too.
        edit->setText(QStringLiteral("   "));
        wstest::click(find.control("BitBtn1"));
        EXPECT_EQ(find.rows(), QStringList{QString()});
        edit->setText(QStringLiteral("walk"));
        wstest::click(find.control("BitBtn1"));
        // Both boxes are still ticked from the last case, so the search covers the items.
        EXPECT_EQ(find.rows(), QStringList{"Travel/Rome/walk.htm"});
        edit->setText(QStringLiteral("   "));
        QTest::keyClick(edit, Qt::Key_Return);
        // The rows of the search before are kept. This says more than the first blank search,
        // which started from a list that was blank already.
        EXPECT_EQ(find.rows(), QStringList{"Travel/Rome/walk.htm"});
        // OK goes to the page inside the folder below.
        wstest::click(find.control("Label_b1"));
        EXPECT_FALSE(find.isVisible());
    });
    ASSERT_NE(tree()->currentItem(), nullptr);
    EXPECT_EQ(tree()->currentItem()->text(0), QStringLiteral("Rome"));
    ASSERT_EQ(list()->selectedRows().size(), 1);
    EXPECT_EQ(list()->caption(list()->selectedRows().first()), QStringLiteral("walk.htm"));
}

TEST_F(MainWindowItemsTest, RecentPagesShowThisContainersOnlyAndGoToTheRootOrTellAPageIsGone) {
    // The page commands add no page to the root; the engine does.
    writeFile(scratch_ / "top.htm", "t");
    pv::TDV::AddFileArgs args;
    args.folder = -1;
    args.sourcePath = scratch_ / "top.htm";
    ASSERT_TRUE(TForm1TestAccess::dv(*window_)->addFile(args).ok());
    TForm1TestAccess::reload(*window_);
    select(QStringLiteral("Travel"));
    addPages({{"rome.htm", 1}});
    // The name of a page in the root begins with a slash. That is why its recent entry below has
    // two after the container's path, one as separator and one from the name.
    ASSERT_GE(indexOf(*window_, "/top.htm"), 0);
    // Five entries, of which three belong to this container: a page in a folder, a page that does
    // not exist, and the page in the root.
    pv::gRecentItems = {container_ + "/Travel/rome.htm", "/elsewhere/b.wp/Travel/x.htm",
                        container_ + "//gone.htm", container_ + "//top.htm",
                        // The same path in other letters is another container.
                        std::filesystem::path(container_).parent_path().string() + "/C.wp/x.htm"};

    runFind(*window_, pv::Command::N_near, [&](Tform_find& find) {
        EXPECT_EQ(find.rows(), (QStringList{"Travel/rome.htm", "/gone.htm", "/top.htm"}));
        EXPECT_FALSE(find.control("Panel_find")->isVisible());
        EXPECT_FALSE(find.control("Label_b")->isVisible());
        grid(find)->setCurrentCell(1, 0);
        // Queued before the click, because the message that the page is gone is answered while the
        // click is handled.
        answers_.messages.push_back(1);
        wstest::click(find.control("Label_b1"));
        EXPECT_EQ(answers_.messageTexts(), std::vector<QString>{QString::fromStdString(
                                               pv::getText("form_find_mess_nodenotexists"))});
        EXPECT_TRUE(find.isVisible()) << "the window stays after the message";
        grid(find)->setCurrentCell(2, 0);
        QTest::keyClick(grid(find), Qt::Key_Return);
        EXPECT_FALSE(find.isVisible());
    });
    // The recent list itself is cut down to this container's entries. The page that is gone keeps
    // its place in it.
    EXPECT_EQ(pv::gRecentItems,
              (std::vector<std::string>{container_ + "/Travel/rome.htm", container_ + "//gone.htm",
                                        container_ + "//top.htm"}));
    // The tree's first top-level item stands for the root, where top.htm lies.
    EXPECT_EQ(tree()->currentItem(), tree()->topLevelItem(0));
    ASSERT_EQ(list()->selectedRows().size(), 1);
    EXPECT_EQ(list()->caption(list()->selectedRows().first()), QStringLiteral("top.htm"));
    // The list is a global that outlives the fixture, so it is emptied to keep these paths out of
    // later tests.
    pv::gRecentItems.clear();
}

TEST_F(MainWindowItemsTest, ThePageAndFolderClipboardsRunFromTheMenusUntilAPasteEmptiesThem) {
    select(QStringLiteral("Travel"));
    addPages({{"a.htm", 3}, {"b.htm", 4}});
    for (pv::Command paste : {pv::Command::N_paste_file, pv::Command::N_paste_direct}) {
        EXPECT_FALSE(window_->action(paste)->isEnabled()) << pv::commandName(paste);
    }
    // Row 1 is b.htm, since the list shows the pages in the order they were added.
    list()->selectRow(1);
    trigger(pv::Command::N_cut_file);
    select(QStringLiteral("Other"));
    trigger(pv::Command::N_paste_file);
    EXPECT_EQ(column(0), QStringList{"b.htm"});
    // The paste emptied the clipboard, so the command is off again and the cut page cannot be
    // pasted twice.
    EXPECT_FALSE(window_->action(pv::Command::N_paste_file)->isEnabled());

    // The folder Travel copied into Other, then Other cut and pasted into its copy
    // of Travel: refused with its message, nothing lost.
    select(QStringLiteral("Travel"));
    trigger(pv::Command::N_copy_direct);
    select(QStringLiteral("Other"));
    trigger(pv::Command::N_paste_direct);
    EXPECT_FALSE(window_->action(pv::Command::N_paste_direct)->isEnabled());
    // Two folders are now called Travel, and node() would return just the first one found. The
    // copy is told apart by its parent, Other.
    const auto found =
        tree()->findItems(QStringLiteral("Travel"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 2);
    QTreeWidgetItem* copy =
        found[0]->parent() == node(QStringLiteral("Other")) ? found[0] : found[1];
    ASSERT_EQ(copy->parent(), node(QStringLiteral("Other")));
    select(QStringLiteral("Other"));
    trigger(pv::Command::N_cut_direct);
    // Set through the item and not through select(), because the caption alone no longer names one
    // folder.
    tree()->setCurrentItem(copy);
    answers_.messages.push_back(Tform_messbox::kOk);
    trigger(pv::Command::N_paste_direct);
    EXPECT_EQ(answers_.messageTexts(),
              std::vector<QString>{q(pv::getText("form1_mess_pasteintoitself"))});
    select(QStringLiteral("Other"));
    // The cut folder is still in place with its page, so the refused paste removed nothing.
    EXPECT_EQ(column(0), QStringList{"b.htm"});
    EXPECT_FALSE(std::filesystem::exists(pv::backupPathFor(container_)));
}

}  // namespace
