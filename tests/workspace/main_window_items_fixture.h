#pragma once
// The main window on a real container of two folders, Travel and Other, with
// the delivered English texts, opened through the answer seam: the fixture of
// the item commands' tests, and of those that show pages in the web engine.

#include "items/form_find.h"
#include "items/item_list_view.h"
#include "main_window_test_access.h"
#include "scripted_answers.h"
#include "services/recent.h"
#include "services/settings.h"
#include "services/texts.h"
#include "store/dv.h"
#include "test_util.h"
#include "workspace/commands.h"
#include "workspace/form_messbox.h"
#include "workspace/globals.h"
#include "workspace/main_window.h"
#include "workspace_env.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QWebEngineView>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

using pvtest::writeFile;

inline QString q(const std::string& s) {
    return QString::fromStdString(s);
}

class MainWindowItemsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string settings = scratch_ / "Pagevault.ini";
        std::filesystem::copy_file(PAGEVAULT_DATA_DIR "/Pagevault.en.ini", settings);
        pv::setSettingsPath(settings);
        // The copies of shown pages go to a private temporary folder in scratch.
        oldRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        std::filesystem::create_directory(scratch_ / "run");
        std::filesystem::permissions(scratch_ / "run", std::filesystem::perms::owner_all);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(scratch_ / "run"));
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
        qputenv("XDG_RUNTIME_DIR", oldRuntime_);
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

    // Stores a page with a picture in its companion folder in the selected
    // folder through the import command, and selects its row.
    void addShownPage(const std::string& own) {
        const std::string stem = own.substr(0, own.rfind('.'));
        writeFile(scratch_ / ("web/" + own), "<img src='" + stem + "_files/pic.png'>");
        writeFile(scratch_ / ("web/" + stem + "_files/pic.png"), "picture");
        answers_.files.push_back({q(scratch_ / ("web/" + own))});
        trigger(pv::Command::N_input_file);
        for (int row = 0; row < list()->rowCount(); ++row) {
            if (list()->caption(row) == q(own)) list()->selectRow(row);
        }
    }
    QWidget* pane() { return window_->control("Panel15"); }
    QCheckBox* backToList() { return qobject_cast<QCheckBox*>(window_->control("CheckBox2")); }
    QWebEngineView* browser() { return window_->findChild<QWebEngineView*>("WebBrowser1"); }
    // The copy the browser shows, once it has started to load it.
    std::string shownFile() {
        if (!browser()) return {};
        for (int tries = 0; tries < 3000 && !browser()->url().isLocalFile(); ++tries) {
            QTest::qWait(10);
        }
        return browser()->url().toLocalFile().toStdString();
    }
    bool pageShown() {
        return pane()->isVisibleTo(window_.get()) && !list()->isVisibleTo(window_.get());
    }

    pvtest::ScratchDir scratch_;
    QByteArray oldRuntime_;
    std::string container_;
    ScriptedAnswers answers_;
    std::unique_ptr<TForm1> window_;
};

// Shows the find window through command and runs action on it while it is shown.
inline void runFind(TForm1& window, pv::Command command,
                    const std::function<void(Tform_find&)>& action) {
    bool seen = false;
    wstest::onModal([&](QWidget* modal) {
        auto* find = qobject_cast<Tform_find*>(modal);
        ASSERT_NE(find, nullptr);
        seen = true;
        action(*find);
        if (find->isVisible()) find->close();
    });
    window.action(command)->trigger();
    EXPECT_TRUE(seen);
}

inline QTableWidget* grid(Tform_find& find) {
    return qobject_cast<QTableWidget*>(find.control("StringGrid1"));
}
