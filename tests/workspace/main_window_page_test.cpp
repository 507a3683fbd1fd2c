// The main window showing pages in the web engine: in a program of their own,
// as the engine's library needs its own sanitizer options.

#include "main_window_items_fixture.h"
#include "services/search/page_index.h"

namespace {

// Travel holds two pages, notes.htm at row 0 and rome.htm at row 1. Each way of showing or hiding
// a page is followed by a check of the box's enabled state, since the box can be used only while a
// page is shown.
TEST_F(MainWindowItemsTest, APageShowsOverTheListUntilTheBoxOrAnotherFolderHidesIt) {
    select(QStringLiteral("Travel"));
    addPages({{"notes.htm", 5}});
    addShownPage("rome.htm");
    ASSERT_EQ(browser(), nullptr);  // the web engine starts with the first page
    EXPECT_FALSE(pageShown());

    // Enter on the row, which activates it as a double click does.
    QAbstractItemView* view = list()->reportView();
    // A key press acts on the view's current index, so row 1, the row of rome.htm, is made current
    // first.
    view->setCurrentIndex(view->model()->index(1, 0));
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(pageShown());
    ASSERT_NE(browser(), nullptr);
    EXPECT_EQ(browser()->parentWidget(), pane());
    // Kept as text, because the steps below compare later copies with this path and look for other
    // pages beside it.
    const std::string copy = shownFile();
    EXPECT_EQ(std::filesystem::path(copy).filename(), "rome.htm");
    EXPECT_EQ(pvtest::readFile(copy), "<img src='rome_files/pic.png'>");
    // The page names its picture by a relative path, so the picture has to lie in rome_files
    // beside the copy for the engine to find it.
    EXPECT_EQ(pvtest::readFile(std::filesystem::path(copy).parent_path() / "rome_files/pic.png"),
              "picture");
    EXPECT_TRUE(backToList()->isEnabled());
    EXPECT_FALSE(backToList()->isChecked());

    // The box goes back to the list and is disabled until a page is shown again.
    backToList()->click();
    EXPECT_FALSE(pageShown());
    EXPECT_TRUE(list()->isVisibleTo(window_.get()));
    EXPECT_FALSE(backToList()->isEnabled());

    // The tool button shows it again, unticked; another folder hides it.
    window_->toolButton("tb_open_files")->click();
    EXPECT_TRUE(pageShown());
    EXPECT_FALSE(backToList()->isChecked());
    // The path is the same as at the first showing: hiding the page neither dropped its copy nor
    // led to a second one.
    EXPECT_EQ(shownFile(), copy);
    select(QStringLiteral("Other"));
    EXPECT_FALSE(pageShown());
    EXPECT_FALSE(backToList()->isEnabled());

    // The menu item, on another page of the same folder.
    select(QStringLiteral("Travel"));
    list()->selectRow(0);
    trigger(pv::Command::N_open_files);
    EXPECT_TRUE(pageShown());
    // Pages of one container folder are expected side by side, so the copy of notes.htm is looked
    // for in the folder that already holds rome.htm.
    const std::filesystem::path notes = std::filesystem::path(copy).parent_path() / "notes.htm";
    EXPECT_TRUE(wstest::waitForUrl(browser(), QUrl::fromLocalFile(q(notes))));
    EXPECT_TRUE(answers_.messageTexts().empty());
}

TEST_F(MainWindowItemsTest, TheCopiesOfShownPagesGoWhenTheirContainerIsClosed) {
    // Closed three ways: the close command, opening another container, and the
    // end of the program.
    const std::string other = scratch_ / "other.wp";
    {
        pv::Status status;
        ASSERT_TRUE(pv::TDV::createNew(other, "pw", &status)) << status.message();
    }
    // The order matters: destroying the window has to come last, as the two closes before it leave
    // a window that the next round works with.
    const std::function<void()> closes[] = {
        [&] { window_->N_closeClick(); },
        [&] {
            answers_.files.push_back({q(other)});
            answers_.passwords.push_back(QStringLiteral("pw"));
            window_->N_openClick();
        },
        [&] { window_.reset(); },
    };
    for (const auto& close : closes) {
        // The pointer difference is the index of the close in the array, 0 to 2, so that a failure
        // names its round.
        SCOPED_TRACE(&close - closes);
        // After the first close nothing is open, and after the second other.wp is; in both cases
        // container_ must be opened again before its page can be shown.
        if (!window_->action(pv::Command::N_close)->isEnabled() || pv::gDVPath != container_) {
            answers_.files.push_back({q(container_)});
            answers_.passwords.push_back(QStringLiteral("pw"));
            window_->N_openClick();
        }
        select(QStringLiteral("Travel"));
        // The page is added only to an empty folder, so a page that the container still holds from
        // an earlier round does not get a twin.
        if (list()->rowCount() == 0) addShownPage("rome.htm");
        list()->selectRow(0);
        trigger(pv::Command::N_open_files);
        const std::string copy = shownFile();
        const std::filesystem::path folder = std::filesystem::path(copy).parent_path();
        // Without this check the test for a removed folder after the close would also pass if no
        // copy had ever been written.
        ASSERT_TRUE(std::filesystem::exists(folder / "rome_files/pic.png"));

        close();

        EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
        // The last close destroys the window, and pageShown and browser must not be asked about a
        // window that is gone.
        if (window_) {
            EXPECT_FALSE(pageShown());
            // The browser is sent to an empty page, so it does not stay on an address whose file
            // has just been deleted.
            EXPECT_TRUE(wstest::waitForUrl(browser(), QUrl(QStringLiteral("about:blank"))));
        }
    }
    EXPECT_TRUE(answers_.messageTexts().empty());
}

TEST_F(MainWindowItemsTest, TextInPagesFindsPagesWithSnippetsAndShowsTheChosenOne) {
    // The index goes to the scratch folder, never to the user's cache.
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    // Set before the pages are added, so that the index made for them and defaultIndexRoot further
    // down both use this place.
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(scratch_ / "cache"));
    select(QStringLiteral("Travel"));
    writeFile(scratch_ / "web/zoo.htm",
              "<title>Zoo day</title><p>We fed the giraffes &amp; saw 长颈鹿.</p>");
    // The word stands only inside a script here. A search for it that also listed farm.htm would
    // show that script text had been indexed.
    writeFile(scratch_ / "web/farm.htm", "<p>Cows and sheep.</p><script>giraffes</script>");
    answers_.files.push_back({q(scratch_ / "web/zoo.htm"), q(scratch_ / "web/farm.htm")});
    trigger(pv::Command::N_input_file);

    // The search runs on after the key press, so the events are kept going in steps of 10 ms until
    // it ends, at most 3000 times or about 30 seconds.
    auto search = [](Tform_find& find, const QString& words) {
        auto* edit = qobject_cast<QLineEdit*>(find.control("Edit1"));
        edit->setText(words);
        QTest::keyClick(edit, Qt::Key_Return);
        for (int tries = 0; tries < 3000 && find.searching(); ++tries) QTest::qWait(10);
        EXPECT_FALSE(find.searching());
    };
    runFind(*window_, pv::Command::N_find, [&](Tform_find& find) {
        auto* text = qobject_cast<QCheckBox*>(find.control("CheckBox3"));
        ASSERT_NE(text, nullptr);
        EXPECT_FALSE(text->isChecked());
        EXPECT_FALSE(find.control("Label_hit")->isVisible());
        text->setChecked(true);
        EXPECT_TRUE(find.control("Label_hit")->isVisible());
        EXPECT_FALSE(find.control("CheckBox1")->isEnabled());
        EXPECT_FALSE(find.control("CheckBox2")->isEnabled());

        // "Giraffe" has to find "giraffes": letter case does not count and the beginning of a word
        // is enough. The snippet then marks the whole word, not just the typed part.
        search(find, QStringLiteral("Giraffe"));
        EXPECT_EQ(find.rows(), QStringList{"Travel/zoo.htm"});
        // The hit text is markup: the title is in bold, and the ampersand, read from the page as a
        // plain character, is escaped again.
        EXPECT_EQ(find.hitText(),
                  QStringLiteral("<b>Zoo day</b><br>We fed the <b>giraffes</b> &amp; saw 长颈鹿."));
        // These are the last two of the three characters of 长颈鹿, so text without spaces is found
        // from the middle as well.
        search(find, QStringLiteral("颈鹿"));
        EXPECT_EQ(find.rows(), QStringList{"Travel/zoo.htm"});
        search(find, QStringLiteral("elephants"));
        // A search without a hit leaves one row with an empty caption, so the rows alone do not
        // tell it from a hit; the text and the disabled button do.
        EXPECT_EQ(find.rows(), QStringList{QString()});
        EXPECT_EQ(find.hitText(), QStringLiteral("No page holds this text."));
        EXPECT_FALSE(find.control("Label_b1")->parentWidget()->isEnabled());

        // Enter on a found page selects it and shows it.
        search(find, QStringLiteral("giraffes"));
        QTest::keyClick(grid(find), Qt::Key_Return);
        EXPECT_FALSE(find.isVisible());
    });
    ASSERT_NE(tree()->currentItem(), nullptr);
    EXPECT_EQ(tree()->currentItem()->text(0), QStringLiteral("Travel"));
    ASSERT_EQ(list()->selectedRows().size(), 1);
    EXPECT_EQ(list()->caption(list()->selectedRows().first()), QStringLiteral("zoo.htm"));
    EXPECT_TRUE(pageShown());
    EXPECT_EQ(std::filesystem::path(shownFile()).filename(), "zoo.htm");

    // Indexing turned off elsewhere shows as such; "Keep index" turns it on
    // and off again, and off removes the index.
    const std::string root = pv::search::defaultIndexRoot();
    const std::filesystem::path db =
        std::filesystem::path(pv::search::indexFolderFor(root, container_)) / "db";
    ASSERT_TRUE(std::filesystem::exists(db));
    // Switched off through the service and not the window, so the next find window has to read the
    // state afresh.
    ASSERT_TRUE(pv::search::setIndexingOff(root, container_, true).ok());
    runFind(*window_, pv::Command::N_find, [&](Tform_find& find) {
        auto* keep = qobject_cast<QCheckBox*>(find.control("CheckBox4"));
        ASSERT_NE(keep, nullptr);
        EXPECT_FALSE(keep->isVisible());
        qobject_cast<QCheckBox*>(find.control("CheckBox3"))->setChecked(true);
        EXPECT_TRUE(keep->isVisible());
        EXPECT_FALSE(keep->isChecked());
        search(find, QStringLiteral("giraffes"));
        EXPECT_EQ(find.rows(), QStringList{QString()});
        EXPECT_TRUE(find.hitText().startsWith(QStringLiteral("Indexing is off")))
            << find.hitText().toStdString();

        // The key press takes the way of a user's click; setChecked would change the box without
        // the clicked signal.
        QTest::keyClick(keep, Qt::Key_Space);
        EXPECT_TRUE(keep->isChecked());
        EXPECT_FALSE(pv::search::indexingIsOff(root, container_));
        search(find, QStringLiteral("giraffes"));
        EXPECT_EQ(find.rows(), QStringList{"Travel/zoo.htm"});

        QTest::keyClick(keep, Qt::Key_Space);
        // Turning the box off works at once: the index file is gone and the row of the last search
        // is cleared without a new search.
        EXPECT_TRUE(pv::search::indexingIsOff(root, container_));
        EXPECT_FALSE(std::filesystem::exists(db));
        EXPECT_EQ(find.rows(), QStringList{QString()});
        EXPECT_TRUE(find.hitText().startsWith(QStringLiteral("Indexing is off and the index")))
            << find.hitText().toStdString();
    });
    // Removing the index must leave the container itself in place.
    EXPECT_TRUE(std::filesystem::exists(container_));
    qputenv("XDG_CACHE_HOME", oldCache);
    EXPECT_TRUE(answers_.messageTexts().empty());
}

}  // namespace
