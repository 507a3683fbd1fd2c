// The main window's item list and page commands, driven through its menu items
// with the user's answers given by ScriptedAnswers, on a real container in a
// scratch folder and the delivered English texts.

#include "items/item_list_view.h"
#include "scripted_answers.h"
#include "services/settings.h"
#include "services/texts.h"
#include "store/dv.h"
#include "test_util.h"
#include "workspace/commands.h"
#include "workspace/main_window.h"
#include "workspace_env.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using pvtest::writeFile;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

class MainWindowItemsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string settings = scratch_ / "Pagevault.ini";
        std::filesystem::copy_file(PAGEVAULT_DATA_DIR "/Pagevault.en.ini", settings);
        pv::setSettingsPath(settings);
        ASSERT_TRUE(pv::writeIni(settings, "quickhelp", "showhelp", "0").ok());
        ASSERT_TRUE(pv::writeIni(settings, "option", "option_skin_autoskin", "0").ok());
        // A container with two folders, Travel and Other, made by the store.
        container_ = scratch_ / "c.wp";
        pv::Status status;
        auto dv = pv::TDV::createNew(container_, "pw", &status);
        ASSERT_TRUE(dv) << status.message();
        ASSERT_TRUE(dv->addFolder(-1, "Travel").ok());
        ASSERT_TRUE(dv->addFolder(-1, "Other").ok());
        ASSERT_TRUE(dv->flush().ok());
        dv.reset();

        window_ = std::make_unique<TForm1>();
        window_->seams.popupMenu = [](QMenu*, QPoint) {};
        window_->seams.trayAvailable = [] { return false; };
        window_->show();
        window_->FormShow({QStringLiteral("pagevault")});
        answers_.files.push_back({q(container_)});
        answers_.passwords.push_back(QStringLiteral("pw"));
        window_->N_openClick();
        ASSERT_TRUE(window_->action(pv::Command::N_close)->isEnabled());
    }
    void TearDown() override {
        window_.reset();
        pv::setSettingsPath(wstest::settingsFile().toStdString());
        pv::readOption();
    }

    QTreeWidget* tree() { return qobject_cast<QTreeWidget*>(window_->control("TreeDV")); }
    pv::ItemListView* list() {
        return qobject_cast<pv::ItemListView*>(window_->control("ListViewDV"));
    }
    QTreeWidgetItem* node(const QString& caption) {
        const auto found = tree()->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    void select(const QString& caption) {
        QTreeWidgetItem* n = node(caption);
        ASSERT_NE(n, nullptr) << caption.toStdString();
        tree()->setCurrentItem(n);
    }
    QStringList column(int c) {
        QStringList out;
        for (int row = 0; row < list()->rowCount(); ++row) {
            out << list()->model()->item(row, c)->text();
        }
        return out;
    }
    void trigger(pv::Command command) {
        QAction* a = window_->action(command);
        ASSERT_TRUE(a->isEnabled()) << pv::commandName(command);
        a->trigger();
    }
    // Adds disk pages of these names and sizes to the selected folder through the
    // page menu's import command.
    void addPages(const std::vector<std::pair<std::string, std::size_t>>& pages) {
        QStringList files;
        for (const auto& [name, size] : pages) {
            writeFile(scratch_ / name, std::string(size, 'x'));
            files << q(scratch_ / name);
        }
        answers_.files.push_back(files);
        trigger(pv::Command::N_input_file);
    }

    pvtest::ScratchDir scratch_;
    std::string container_;
    ScriptedAnswers answers_;
    std::unique_ptr<TForm1> window_;
};

TEST_F(MainWindowItemsTest, HeaderClicksToggleOneSortOrderThatARebuildForgets) {
    select(QStringLiteral("Travel"));
    addPages({{"b.htm", 9}, {"c.htm", 100}, {"a.htm", 10}});
    ASSERT_EQ(column(0), (QStringList{"b.htm", "c.htm", "a.htm"}));
    EXPECT_EQ(column(2), (QStringList{"9", "100", "10"}));

    QHeaderView* header = list()->reportView()->header();
    const struct {
        int column;
        QStringList names;
    } clicks[] = {
        {2, {"a.htm", "c.htm", "b.htm"}},  // ascending, sizes as text: 10, 100, 9
        {2, {"b.htm", "c.htm", "a.htm"}},  // the same column again: descending
        {0, {"a.htm", "b.htm", "c.htm"}},  // the toggle is shared: ascending again
        {0, {"c.htm", "b.htm", "a.htm"}},
    };
    for (const auto& click : clicks) {
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, Qt::NoModifier,
            QPoint(header->sectionViewportPosition(click.column) + 5, header->height() / 2));
        EXPECT_EQ(column(0), click.names) << "column " << click.column;
    }

    select(QStringLiteral("Other"));
    EXPECT_EQ(list()->rowCount(), 0);
    select(QStringLiteral("Travel"));
    EXPECT_EQ(column(0), (QStringList{"b.htm", "c.htm", "a.htm"}));  // entry order again
}

TEST_F(MainWindowItemsTest, AFolderImportRebuildsTheTreeOnceAndSelectsTheFolderAgain) {
    const std::string trip = scratch_ / "Trip";
    writeFile(trip + "/a.htm", "page a");
    writeFile(trip + "/a.files/img.gif", "GIF");
    writeFile(trip + "/sub/b.html", "page b");
    select(QStringLiteral("Travel"));
    answers_.paths.push_back(q(trip));

    trigger(pv::Command::N_input_direct);

    EXPECT_TRUE(answers_.messageTexts().empty());
    ASSERT_NE(tree()->currentItem(), nullptr);
    EXPECT_EQ(tree()->currentItem()->text(0), QStringLiteral("Travel"));
    QTreeWidgetItem* imported = node(QStringLiteral("Trip"));
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->parent(), node(QStringLiteral("Travel")));
    ASSERT_NE(node(QStringLiteral("sub")), nullptr);
    EXPECT_EQ(node(QStringLiteral("sub"))->parent(), imported);

    select(QStringLiteral("Trip"));
    EXPECT_EQ(column(0), QStringList{"a.htm"});
    EXPECT_EQ(column(2), QStringList{"6"});
    select(QStringLiteral("sub"));
    EXPECT_EQ(column(0), QStringList{"b.html"});
    // Saved: no backup is left beside the container.
    EXPECT_FALSE(std::filesystem::exists(pv::backupPathFor(container_)));
}

TEST_F(MainWindowItemsTest, PagePropertiesOfTheSelectedRowShowItsDates) {
    const std::string today = pv::todayDate();
    select(QStringLiteral("Travel"));
    addPages({{"p.htm", 4}});
    list()->selectRow(0);
    std::map<std::string, QString> labels;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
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
    ASSERT_FALSE(labels.empty());
    // The page was written just now: every date is today's, eight digits.
    EXPECT_EQ(labels["Label1"], created + q(today));
    EXPECT_EQ(labels["Label2"],
              QString::fromStdString(pv::getText("form_filep_Label2")) + q(today));
    EXPECT_EQ(labels["Label3"],
              QString::fromStdString(pv::getText("form_filep_Label3")) + q(today));
}

}  // namespace
