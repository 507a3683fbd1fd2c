// The main window showing pages in the web engine: in a program of their own,
// as the engine's library needs its own sanitizer options.

#include "main_window_items_fixture.h"

namespace {

TEST_F(MainWindowItemsTest, APageShowsOverTheListUntilTheBoxOrAnotherFolderHidesIt) {
    select(QStringLiteral("Travel"));
    addPages({{"notes.htm", 5}});
    addShownPage("rome.htm");
    ASSERT_EQ(browser(), nullptr);  // the web engine starts with the first page
    EXPECT_FALSE(pageShown());

    // Enter on the row, which activates it as a double click does.
    QAbstractItemView* view = list()->reportView();
    view->setCurrentIndex(view->model()->index(1, 0));
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(pageShown());
    ASSERT_NE(browser(), nullptr);
    EXPECT_EQ(browser()->parentWidget(), pane());
    const std::string copy = shownFile();
    EXPECT_EQ(std::filesystem::path(copy).filename(), "rome.htm");
    EXPECT_EQ(pvtest::readFile(copy), "<img src='rome_files/pic.png'>");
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
    EXPECT_EQ(shownFile(), copy);
    select(QStringLiteral("Other"));
    EXPECT_FALSE(pageShown());
    EXPECT_FALSE(backToList()->isEnabled());

    // The menu item, on another page of the same folder.
    select(QStringLiteral("Travel"));
    list()->selectRow(0);
    trigger(pv::Command::N_open_files);
    EXPECT_TRUE(pageShown());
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
        SCOPED_TRACE(&close - closes);
        if (!window_->action(pv::Command::N_close)->isEnabled() || pv::gDVPath != container_) {
            answers_.files.push_back({q(container_)});
            answers_.passwords.push_back(QStringLiteral("pw"));
            window_->N_openClick();
        }
        select(QStringLiteral("Travel"));
        if (list()->rowCount() == 0) addShownPage("rome.htm");
        list()->selectRow(0);
        trigger(pv::Command::N_open_files);
        const std::string copy = shownFile();
        const std::filesystem::path folder = std::filesystem::path(copy).parent_path();
        ASSERT_TRUE(std::filesystem::exists(folder / "rome_files/pic.png"));

        close();

        EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
        if (window_) {
            EXPECT_FALSE(pageShown());
            EXPECT_TRUE(wstest::waitForUrl(browser(), QUrl(QStringLiteral("about:blank"))));
        }
    }
    EXPECT_TRUE(answers_.messageTexts().empty());
}

}  // namespace
