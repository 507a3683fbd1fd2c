#pragma once
// The item commands' common ground: a real container in a scratch folder, the
// delivered English texts as settings file, the answer seam, and a host
// without a window whose list shows the selected folder as the main window
// shows it. Pages are written to web/ in the scratch folder and stored from
// there.

#include "items/item_host.h"
#include "items/item_list_view.h"
#include "scripted_answers.h"
#include "services/settings.h"
#include "services/texts.h"
#include "store/container_path.h"
#include "store/dv.h"
#include "test_util.h"
#include "workspace/container_session.h"
#include "workspace_env.h"

#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QString>

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pvtest {

// What a stored page is told beyond its file; blank dates come from the file.
struct PageFields {
    std::string storedName;
    std::string createdDate;
    std::string modifiedDate;
    std::string accessedDate;
    std::string extraCode = "0000";
    std::string bookmark;
    std::string memo;
};

class ItemsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string settings = scratch_ / "Pagevault.ini";
        std::filesystem::copy_file(PAGEVAULT_DATA_DIR "/Pagevault.en.ini", settings);
        pv::setSettingsPath(settings);
        ASSERT_TRUE(session_.open(at("c.wp"), "pw", pv::ContainerSession::Recovery::skip));
        host_.session = &session_;
        host_.list = &list_;
        host_.selectedFolder = [this] { return folder_; };
        // As the window does: the selected folder is found again by its path.
        host_.beforeReload = [this] {
            remembered_ = pv::withoutTrailingSlash(dv().directory().nameAt(folder_));
        };
        host_.reload = [this] {
            ++reloads_;
            ASSERT_TRUE(session_.reopen());
            if (remembered_) {
                folder_ = remembered_->empty() ? -1 : dv().directory().indexOfFolder(*remembered_);
            }
            fill();
        };
        host_.showFolder = [this](const std::string& path) {
            folder_ = path.empty() ? -1 : dv().directory().indexOfFolder(path);
            fill();
        };
        host_.listChanged = [this] { ++listChanges_; };
    }
    void TearDown() override {
        session_.close();
        pv::setSettingsPath(wstest::settingsFile().toStdString());
    }

    std::string at(const std::string& name) const { return scratch_ / name; }
    QString path(const std::string& name) const { return QString::fromStdString(at(name)); }
    QString text(const char* key) const { return QString::fromStdString(pv::getText(key)); }
    pv::TDV& dv() { return *session_.dv(); }
    int indexOf(const std::string& name) { return dv().directory().indexOfName(name); }

    // The folder at path ("A/B"), made with the missing ones above it and saved.
    int folder(const std::string& path) {
        int index = -1;
        EXPECT_TRUE(session_.change([&] { return dv().ensureFolderPath(-1, path + "/", &index); }))
            << path;
        return index;
    }
    // The disk page web/<own> holding bytes, with one companion picture,
    // web/<stem>.files/img/<stem>.gif, holding bytes + " picture".
    void diskPage(const std::string& own, const std::string& bytes) {
        writeFile(at("web/" + own), bytes);
        const std::string stem = own.substr(0, own.rfind('.'));
        writeFile(at("web/" + stem + ".files/img/" + stem + ".gif"), bytes + " picture");
    }
    // Stores web/<own> with its companion folder in the folder and saves.
    int storePage(int folderIndex, const std::string& own, const PageFields& fields = {}) {
        int index = -1;
        EXPECT_TRUE(session_.change([&] {
            pv::TDV::AddFileArgs args;
            args.folder = folderIndex;
            args.sourcePath = at("web/" + own);
            args.storedName = fields.storedName;
            args.createdDate = fields.createdDate;
            args.modifiedDate = fields.modifiedDate;
            args.accessedDate = fields.accessedDate;
            args.extraCode = fields.extraCode;
            PV_RETURN_IF_ERROR(dv().addFile(args, &index));
            if (!fields.bookmark.empty()) dv().setNote(index, 0, fields.bookmark);
            if (!fields.memo.empty()) dv().setNote(index, 1, fields.memo);
            return pv::Status();
        })) << own;
        return index;
    }

    // The list of the folder, as the main window lists it: its main items in
    // entry order, each row carrying its entry index.
    void show(int folderIndex) {
        folder_ = folderIndex;
        fill();
    }
    void fill() {
        list_.clear();
        const pv::TDVDirectory& dir = dv().directory();
        const std::string folderPath = pv::withoutTrailingSlash(dir.nameAt(folder_));
        for (int i = 0; i < dir.count(); ++i) {
            const pv::TDVDirectoryItem& item = dir.items(i);
            if (item.isMainItem() && pv::folderOf(item.getName()) == folderPath)
                list_.appendEntryRow(item, i);
        }
    }
    int rowOf(const QString& caption) const {
        for (int row = 0; row < list_.rowCount(); ++row) {
            if (list_.caption(row) == caption) return row;
        }
        ADD_FAILURE() << "no row " << caption.toStdString();
        return -1;
    }
    // Selects exactly the rows of these captions.
    void select(const std::vector<QString>& captions) {
        list_.selectionModel()->clearSelection();
        for (const QString& caption : captions) {
            const int row = rowOf(caption);
            if (row < 0) continue;
            list_.selectionModel()->select(list_.model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // The name of every entry.
    std::set<std::string> names() {
        std::set<std::string> out;
        for (int i = 0; i < dv().directory().count(); ++i) out.insert(dv().directory().nameAt(i));
        return out;
    }
    // Nothing waits for a save: no change in memory, no backup beside the container.
    void expectSaved() {
        EXPECT_FALSE(dv().changed());
        EXPECT_FALSE(std::filesystem::exists(dv().backupPath()));
    }

    ScratchDir scratch_;
    ScriptedAnswers answers_;
    pv::ContainerSession session_;
    pv::ItemListView list_;
    pv::ItemHost host_;
    int folder_ = -1;
    // The folder's path that beforeReload kept for the reload; none: the
    // reload keeps the folder's entry index, as a host without it would.
    std::optional<std::string> remembered_;
    int reloads_ = 0;
    int listChanges_ = 0;
};

}  // namespace pvtest
