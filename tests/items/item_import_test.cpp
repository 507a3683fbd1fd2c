// Importing pages and disk folders into a real container in a scratch folder,
// answered through the answers seam; the list's rows, sorting and the page
// properties window.

#include "items/item_import.h"

#include "items/form_directp.h"
#include "items/item_list_view.h"
#include "scripted_answers.h"
#include "services/texts.h"
#include "store/dv.h"
#include "test_util.h"
#include "workspace/container_session.h"
#include "workspace/folder_tree.h"
#include "workspace/form_message.h"
#include "workspace_env.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QTimer>

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <utime.h>
#include <vector>

namespace {

using pvtest::writeFile;

// Paths are built as std::string here, while dialogs and messages speak QString.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// The texts the import shows, short so the tests read them at a glance.
void writeTexts() {
    const std::string path = pv::settingsPath();
    // The keys go to the settings file one by one. The labels of the properties window are written
    // with inner quotes to keep the blank at their end; the window test expects "Created:
    // 20020801" with that blank and without the quotes.
    for (const auto& [key, value] : {
             std::pair{"mess_err", "Error"},
             std::pair{"mess_information", "Information"},
             std::pair{"form1_mess_inputfileerr", "Taken"},
             std::pair{"form1_mess_0lengthfile", "Empty"},
             std::pair{"form1_mess_inputnameerr", "Bad name"},
             std::pair{"form1_mess_inputnametoolong", "Too long"},
             std::pair{"form1_wait_input", "Importing"},
             std::pair{"form1_wait_inputprogress", "%1 done, %2 to do"},
             std::pair{"form1_mess_inputskipped", "%1 not imported:"},
             std::pair{"form1_mess_inputskippedmore", "and %1 more"},
             std::pair{"store_fileempty", "the file is empty"},
             std::pair{"form1_caption_inputdirectory", "Choose a folder"},
             std::pair{"form_filep_L_caption", "Page"},
             std::pair{"form_filep_Label1", "\"Created: \""},
             std::pair{"form_filep_Label2", "\"Modified: \""},
             std::pair{"form_filep_Label3", "\"Accessed: \""},
         }) {
        // A failed assertion leaves just this helper, not the test that called it; the key in the
        // output tells which text is missing.
        ASSERT_TRUE(pv::writeIni(path, "interface", key, value).ok()) << key;
    }
}

// Sets a disk file's last-write and last-access days (local noon).
void setDays(const std::string& path, int year, int month, int day) {
    // tm counts years from 1900 and months from 0, so 2002, 8, 1 is stored as 102, 7, 1.
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    // Noon keeps the time well away from midnight, so an hour's shift cannot turn it into the day
    // before or after.
    t.tm_hour = 12;
    // A negative value lets mktime work out for itself whether daylight saving time holds on that
    // day.
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    // Last access and last write get the same moment, in that order in the structure.
    utimbuf times{when, when};
    ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

// Stands in for the main window: host_ hands the importer the session, the list and a set of
// callbacks, and these count their calls. Tests queue answers, run the importer, and compare the
// container, the list and the counters afterwards.
class ItemImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The texts go in first so they are in place before any code under test looks one up.
        writeTexts();
        container_ = scratch_ / "c.wp";
        ASSERT_TRUE(session_.open(container_, "pw", pv::ContainerSession::Recovery::skip));
        host_.session = &session_;
        host_.list = &list_;
        // Read at the time of the call, so a test can set folder_ long after the set-up.
        host_.selectedFolder = [this] { return folder_; };
        host_.beforeReload = [this] { ++beforeReloads_; };
        // Does what the window does on a rebuild, but notes the state of the progress bar first.
        // The container is then really reopened, so what the tests read afterwards is what was
        // stored.
        host_.reload = [this] {
            ++reloads_;
            // The note is still up while the window is rebuilt.
            if (Tform_message* note = pv::currentMessageWindow()) {
                barAtReload_ = note->progressBar()->isVisible();
                barValueAtReload_ = note->progressBar()->value();
                barMaxAtReload_ = note->progressBar()->maximum();
                barTextAtReload_ = note->progressBar()->text();
            }
            ASSERT_TRUE(session_.reopen());
        };
        host_.listChanged = [this] { ++listChanges_; };
    }

    // Asks the session anew on each call, so it stays right after a reload has reopened the
    // container. A reference kept across a reload would not have that assurance.
    pv::TDV& dv() { return *session_.dv(); }

    // A disk folder "site" under the scratch folder with files of these
    // relative paths and contents.
    std::string diskTree(const std::map<std::string, std::string>& files,
                         const std::string& name = "Trip") {
        // The folder is called Trip unless the caller gives another name, and that name matters:
        // the import uses it for the new container folder.
        const std::string root = scratch_ / name;
        for (const auto& [rel, bytes] : files) {
            // Parents are made for each file, so "sub/deeper/c.htm" needs no separate entry for
            // its folders.
            std::filesystem::create_directories(
                std::filesystem::path(root + "/" + rel).parent_path());
            writeFile(root + "/" + rel, bytes);
        }
        return root;
    }

    // The container's main items as "folder path|own name", companion files
    // as "  companion <name> of <owner>", in directory order.
    std::vector<std::string> entries() {
        // One readable line for each entry, for example "folder Trip", "page Trip/a.htm" and "
        // companion Trip/img.gif of Trip/a.htm". The order is that of the directory, so a test can
        // also see that a page stands before its companion files.
        std::vector<std::string> out;
        const pv::TDVDirectory& dir = dv().directory();
        for (int i = 0; i < dir.count(); ++i) {
            const pv::TDVDirectoryItem& item = dir.items(i);
            if (item.isFolder()) {
                out.push_back("folder " + item.getName());
            } else if (item.isMainItem()) {
                out.push_back("page " + item.getName());
            } else {
                out.push_back("  companion " + item.getName() + " of " + item.getOwner());
            }
        }
        return out;
    }

    // What the list shows, in contrast to entries(), which tells what the container holds.
    std::vector<std::string> rowCaptions() const {
        std::vector<std::string> out;
        for (const QString& c : list_.captions()) out.push_back(c.toStdString());
        return out;
    }

    // The cell must exist: for an empty place the model gives a null item, which is dereferenced
    // here.
    std::string cell(int row, int column) const {
        return list_.model()->item(row, column)->text().toStdString();
    }

    // Goes straight to the store, past the importer, to prepare a container. A parent of -1 is the
    // root. EXPECT is used because a stopping assertion cannot stand in a function that returns a
    // value.
    int addFolder(const std::string& name, int parent = -1) {
        int index = -1;
        EXPECT_TRUE(dv().addFolder(parent, name, &index).ok());
        return index;
    }

    // Declared first and therefore destroyed last, so the folder outlives the session that has its
    // container open.
    pvtest::ScratchDir scratch_;
    std::string container_;
    pv::ContainerSession session_;
    pv::ItemListView list_;
    pv::ItemHost host_;
    ScriptedAnswers answers_;
    int folder_ = -1;
    int beforeReloads_ = 0;
    int reloads_ = 0;
    int listChanges_ = 0;
    // Starting values that no finished import would leave, so a reload without a visible note
    // fails the checks.
    bool barAtReload_ = false;
    int barValueAtReload_ = -1;
    int barMaxAtReload_ = -1;
    QString barTextAtReload_;
};

// Follows one page through the whole path: dialog, store, list row, and the container read back
// from disk.
TEST_F(ItemImportTest, AChosenPageIsStoredWithItsCompanionFolderAndListedWithItsOwnSizeAndDate) {
    folder_ = addFolder("Travel");
    // The extension in capitals must be recognised as a page, and the name must keep its spelling.
    const std::string page = scratch_ / "a.HTM";
    writeFile(page, "<html>page</html>");  // 17 bytes
    setDays(page, 2002, 8, 1);
    writeFile(scratch_ / "a.files/img.gif", "GIF89a-picture");
    // A companion file one level deeper. It is listed below as Travel/s.css: the entry name leaves
    // out css, while the page keeps the name of its companion folder, a.files.
    writeFile(scratch_ / "a.files/css/s.css", "body{}");
    // One answer holds the whole list of files chosen in one dialog, hence the inner braces.
    answers_.files.push_back({q(page)});

    pv::ItemImport(host_).inputFile();

    ASSERT_EQ(answers_.questions.size(), 1u);
    EXPECT_EQ(answers_.questions[0].kind, "open");
    EXPECT_EQ(answers_.questions[0].text, QStringLiteral("请选择html文件"));
    EXPECT_EQ(entries(), (std::vector<std::string>{"folder Travel", "page Travel/a.HTM",
                                                   "  companion Travel/img.gif of Travel/a.HTM",
                                                   "  companion Travel/s.css of Travel/a.HTM"}));
    const int index = dv().directory().indexOfMainItem("Travel/a.HTM");
    EXPECT_EQ(dv().directory().items(index).getCompanionFolder(), "a.files");
    ASSERT_EQ(list_.rowCount(), 1);
    // The row leads back to its directory entry; commands on a row depend on this link.
    EXPECT_EQ(list_.entryIndexAt(0), index);
    EXPECT_EQ(cell(0, 0), "a.HTM");
    EXPECT_EQ(cell(0, 1), "html");
    EXPECT_EQ(cell(0, 2), "17");  // the page alone, not its companion files
    EXPECT_EQ(cell(0, 3), "2002.08.01");
    EXPECT_EQ(listChanges_, 1);
    // Saved: the backup is gone and a reopened container holds the page.
    EXPECT_FALSE(std::filesystem::exists(dv().backupPath()));
    // Reopening drops what is merely in memory, so the two checks after it speak for the file on
    // disk.
    ASSERT_TRUE(session_.reopen());
    EXPECT_EQ(dv().directory().indexOfMainItem("Travel/a.HTM"), index);
    EXPECT_EQ(dv().directory().items(index).fileSize(), 17);
}

// Nine files in one dialog: three are stored, five are refused with a message, and one has
// vanished. A refusal must not keep the files behind it from being tried.
TEST_F(ItemImportTest, EachRefusedFileIsToldByNameAndTheOthersAreStillAdded) {
    folder_ = addFolder("F");
    // Two disk folders, one own name: in the container both would be F/same.htm, so the second is
    // refused.
    writeFile(scratch_ / "one/same.htm", "first");
    writeFile(scratch_ / "two/same.htm", "second");
    writeFile(scratch_ / "empty.htm", "");
    writeFile(scratch_ / "host.htm", "host");
    // Stored as a companion, this file takes the name F/hidden.htm. The separate page hidden.htm,
    // which comes after host.htm in the choice, then finds its name in use.
    writeFile(scratch_ / "host.files/hidden.htm", "companion page");
    writeFile(scratch_ / "hidden.htm", "same name as a companion file");
    // A backslash is a legal character in a Linux file name, so such a file can really be chosen.
    writeFile(scratch_ / "back\\slash.htm", "a name other readers cut");
    // Fits a disk, but its companion folder's name would not.
    const std::string longest = std::string(251, 'x') + ".htm";
    // 251 characters and ".htm" make 255 bytes, the usual limit for a disk name. With ".files" in
    // place of ".htm" it would be 257, so the page could not be exported with a companion folder.
    writeFile(scratch_ / longest, "long");
    writeFile(scratch_ / "last.html", "last");
    answers_.files.push_back(
        {q(scratch_ / "one/same.htm"), q(scratch_ / "two/same.htm"), q(scratch_ / "empty.htm"),
         q(scratch_ / "gone.htm"), q(scratch_ / "host.htm"), q(scratch_ / "hidden.htm"),
         q(scratch_ / "back\\slash.htm"), q(scratch_ / longest), q(scratch_ / "last.html")});
    // Answers all the message boxes alike, as nothing depends on the reply.
    answers_.messageFallback = 1;

    pv::ItemImport(host_).inputFile();

    EXPECT_EQ(
        answers_.messageTexts(),
        (std::vector<QString>{
            "Taken\n" + q(scratch_ / "two/same.htm"), "Empty\n" + q(scratch_ / "empty.htm"),
            "Taken\n" + q(scratch_ / "hidden.htm"), "Bad name\n" + q(scratch_ / "back\\slash.htm"),
            "Too long\n" + q(scratch_ / longest)}));
    for (const auto& question : answers_.questions) {
        if (question.kind == "message") {
            EXPECT_EQ(question.number, pv::kMessError);
        }
    }
    // The vanished file is passed over without a word.
    EXPECT_EQ(rowCaptions(), (std::vector<std::string>{"same.htm", "host.htm", "last.html"}));
    // readItem passes the content to the callback as spans of bytes, which are joined here; a
    // default Status tells it to go on. Row 0 is same.htm, and "first" proves that the refused
    // second file did not overwrite it.
    std::string stored;
    ASSERT_TRUE(dv().readItem(list_.entryIndexAt(0),
                              [&](std::span<const char> bytes) {
                                  stored.append(bytes.data(), bytes.size());
                                  return pv::Status();
                              })
                    .ok());
    EXPECT_EQ(stored, "first");
    EXPECT_FALSE(std::filesystem::exists(dv().backupPath()));
}

TEST_F(ItemImportTest, ACancelledDialogChangesNothing) {
    // Pending changes are written before the bytes are read, so a difference at the end could come
    // from nothing but the importer.
    ASSERT_TRUE(dv().flush().ok());
    const std::string before = pvtest::readFile(container_);
    pv::ItemImport importer(host_);
    // No answers are queued, and a dialog without one comes back as cancelled.
    importer.inputFile();
    importer.chooseDirectory();
    ASSERT_EQ(answers_.questions.size(), 2u);
    EXPECT_EQ(answers_.questions[0].kind, "open");
    EXPECT_EQ(answers_.questions[1].kind, "folder");
    EXPECT_EQ(answers_.questions[1].text, QStringLiteral("Choose a folder"));
    EXPECT_EQ(dv().directory().count(), 0);
    EXPECT_EQ(pvtest::readFile(container_), before);
    EXPECT_FALSE(std::filesystem::exists(dv().backupPath()));
    // The counters can just go up, so a sum of zero means that none of the callbacks ran.
    EXPECT_EQ(beforeReloads_ + reloads_ + listChanges_, 0);
    EXPECT_EQ(pv::currentMessageWindow(), nullptr);
}

// A tree with several pages must cost one save and one rebuild of the window, however many files
// it has.
TEST_F(ItemImportTest, AFolderTreeIsImportedUnderOneSaveAndOneRebuildWithItsProgressShown) {
    folder_ = addFolder("Holidays");
    // Covers the three kinds of file a walk meets: pages, companion files, and others. sub.htm
    // looks like a page but lies in a.files, so it belongs to a.htm; notes.txt is passed over
    // without being reported.
    const std::string trip = diskTree({{"a.htm", "page a"},
                                       {"a.files/img.gif", "GIF"},
                                       {"a.files/sub.htm", "a page inside a's companion folder"},
                                       {"notes.txt", "not a page"},
                                       {"sub/b.html", "page b"},
                                       {"sub/deeper/c.htm", "page c"}});
    answers_.paths.push_back(q(trip));

    pv::ItemImport(host_).chooseDirectory();

    EXPECT_TRUE(answers_.messageTexts().empty());
    std::vector<std::string> got = entries();
    // The walk's order of a folder's files is the disk's; compare as a set of lines
    // and check the order that matters: a page before its companion files.
    std::sort(got.begin(), got.end());
    // Blanks sort before letters, which puts the companion lines first. The folder of the disk
    // tree appears as Holidays/Trip, below the folder that was selected.
    EXPECT_EQ(got, (std::vector<std::string>{
                       "  companion Holidays/Trip/img.gif of Holidays/Trip/a.htm",
                       "  companion Holidays/Trip/sub.htm of Holidays/Trip/a.htm",
                       "folder Holidays", "folder Holidays/Trip", "folder Holidays/Trip/sub",
                       "folder Holidays/Trip/sub/deeper", "page Holidays/Trip/a.htm",
                       "page Holidays/Trip/sub/b.html", "page Holidays/Trip/sub/deeper/c.htm"}));
    EXPECT_EQ(beforeReloads_, 1);
    EXPECT_EQ(reloads_, 1);  // one rebuild for three pages
    // Taken during the reload: the note must stay up until the window has been rebuilt, and close
    // after that.
    EXPECT_TRUE(barAtReload_);
    // The bar counts the pages a, b and c; companion files are stored along with their page and
    // add no step.
    EXPECT_EQ(barValueAtReload_, 3);
    EXPECT_EQ(barMaxAtReload_, 3);
    EXPECT_EQ(barTextAtReload_, QStringLiteral("3 done, 0 to do"));
    EXPECT_EQ(pv::currentMessageWindow(), nullptr);  // the note is closed again
    EXPECT_FALSE(std::filesystem::exists(dv().backupPath()));
}

// The name is checked against the chosen parent before anything is stored, so a clash leaves no
// half-imported tree.
TEST_F(ItemImportTest, AFolderWhoseNameIsTakenImportsNothing) {
    const int parent = addFolder("P");
    addFolder("Trip", parent);
    // Preparing the folders changed the container too. Once that is saved, a backup found at the
    // end would have to come from the import.
    ASSERT_TRUE(dv().flush().ok());
    const std::string trip = diskTree({{"a.htm", "page a"}});
    const int before = dv().directory().count();
    answers_.messages.push_back(1);

    // Called directly with a parent index, without the folder dialog, so a single message is the
    // only thing to answer.
    EXPECT_FALSE(pv::ItemImport(host_).inputDirectory(q(trip), parent));

    EXPECT_EQ(answers_.messageTexts(), (std::vector<QString>{"Taken\n" + q(trip)}));
    EXPECT_EQ(dv().directory().count(), before);
    EXPECT_EQ(reloads_, 0);
    EXPECT_FALSE(std::filesystem::exists(dv().backupPath()));
    EXPECT_EQ(pv::currentMessageWindow(), nullptr);
}

// How many unusable pages to import, and how the closing message must end. The number decides
// whether the list of names is cut.
struct SkippedCase {
    const char* name;
    int emptyPages;
    std::vector<std::string> expectedTail;  // the message's last lines
};

// GoogleTest finds this by its name and argument type and uses it when it prints a parameter;
// otherwise the raw bytes of the structure would be shown.
void PrintTo(const SkippedCase& c, std::ostream* os) {
    *os << c.name;
}

class ItemImportSkipped : public ItemImportTest,
                          public ::testing::WithParamInterface<SkippedCase> {};

// Single skips are gathered and told in one message after the import, in contrast to inputFile,
// which reports a refused file on its own.
TEST_P(ItemImportSkipped, FilesNotStoredAreToldOnceAtTheEnd) {
    const SkippedCase c = GetParam();
    std::map<std::string, std::string> files{{"good.htm", "kept"}};
    // Starting at 100 gives names of equal length, e100.htm, e101.htm and so on. An empty page is
    // refused by the store, which is what makes it a skipped one.
    for (int i = 0; i < c.emptyPages; ++i) files["e" + std::to_string(100 + i) + ".htm"] = "";
    const std::string trip = diskTree(files);
    answers_.messages.push_back(1);

    EXPECT_TRUE(pv::ItemImport(host_).inputDirectory(q(trip), -1));

    ASSERT_EQ(answers_.messageTexts().size(), 1u);
    // The caption is that of a notice and not of an error, since the import as a whole succeeded.
    EXPECT_EQ(answers_.questions.back().caption, QStringLiteral("Information"));
    const QStringList lines = answers_.messageTexts()[0].split(QLatin1Char('\n'));
    EXPECT_EQ(lines.first(), QString::number(c.emptyPages) + QStringLiteral(" not imported:"));
    // A heading, at most twenty files, and one line for the rest if there are more: 1 + 2 + 0 = 3
    // lines for two empty pages, 1 + 20 + 1 = 22 for twenty-five.
    EXPECT_EQ(lines.size(), 1 + std::min(c.emptyPages, 20) + (c.emptyPages > 20 ? 1 : 0));
    for (int i = 1; i < lines.size() && i <= 20; ++i) {
        // The file, from the chosen folder on, then why it was left out.
        EXPECT_TRUE(lines[i].startsWith(QStringLiteral("Trip/e")) &&
                    lines[i].endsWith(QStringLiteral(".htm: the file is empty")))
            << lines[i].toStdString();
    }
    std::vector<std::string> tail;
    // With one expected line out of 22 the loop starts at 21; with none it starts at the end and
    // does nothing. The cast keeps the subtraction in signed numbers.
    for (qsizetype i = lines.size() - static_cast<qsizetype>(c.expectedTail.size());
         i < lines.size(); ++i) {
        tail.push_back(lines[i].toStdString());
    }
    EXPECT_EQ(tail, c.expectedTail);
    EXPECT_EQ(entries(), (std::vector<std::string>{"folder Trip", "page Trip/good.htm"}));
}

INSTANTIATE_TEST_SUITE_P(Counts, ItemImportSkipped,
                         ::testing::Values(SkippedCase{"Two", 2, {}},
                                           SkippedCase{"TwentyFive", 25, {"and 5 more"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs call with a watcher that closes the first modal window it sees and
// gives its labels; none when no window appeared.
std::map<std::string, QString> modalLabels(const std::function<void()>& call) {
    std::map<std::string, QString> seen;
    // A modal window holds up call() until it is closed, so the watching has to happen from inside
    // its event loop, where this timer fires.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // Not open yet: the timer keeps running and looks again at the next tick.
        if (!modal) return;
        for (QLabel* label : modal->findChildren<QLabel*>()) {
            // Keyed by object name, so a test can ask for a label whatever its place in the
            // window.
            seen[label->objectName().toStdString()] = label->text();
        }
        // Ends the window's event loop, which lets call() return.
        modal->close();
    });
    watcher.start(10);
    // If call() opens no window, it returns without running an event loop, the timer does not
    // fire, and the map stays empty.
    call();
    return seen;
}

TEST_F(ItemImportTest, PagePropertiesShowTheThreeStoredDatesOfAMainItemOnly) {
    const std::string page = scratch_ / "p.htm";
    writeFile(page, "page");
    writeFile(scratch_ / "p.files/x.gif", "x");
    // Stored directly with three different dates, so that a label showing the wrong one would be
    // noticed. The importer could not set them this freely.
    pv::TDV::AddFileArgs args;
    args.sourcePath = page;
    args.createdDate = "20020801";
    args.modifiedDate = "20030902";
    args.accessedDate = "20041003";
    int index = -1;
    ASSERT_TRUE(dv().addFile(args, &index).ok());
    // Added after the page, so the page's index stays valid and its companion x.gif stands right
    // behind it.
    const int folder = addFolder("F");

    const auto labels = modalLabels([&] { pv::showPageProperties(dv().directory(), index); });
    EXPECT_EQ(labels.at("Label1"), QStringLiteral("Created: 20020801"));
    EXPECT_EQ(labels.at("Label2"), QStringLiteral("Modified: 20030902"));
    EXPECT_EQ(labels.at("Label3"), QStringLiteral("Accessed: 20041003"));
    // Four indexes that are no page: a folder, the companion file at index + 1, one below the
    // range and one past its end. None may open a window.
    for (int notAPage : {folder, index + 1, -1, dv().directory().count()}) {
        EXPECT_TRUE(
            modalLabels([&] { pv::showPageProperties(dv().directory(), notAPage); }).empty())
            << notAPage;
    }
}

// --- the list's rows and sorting ---

class ItemListSortTest : public ::testing::Test {
protected:
    // Rows with these captions and sizes, entry indexes 0, 1, 2 ... in order.
    void fill(const std::vector<std::pair<std::string, std::string>>& rows) {
        // Counts up with the rows and so keeps the order of filling recognisable after a sort.
        int index = 0;
        for (const auto& [caption, size] : rows) {
            auto* first = new QStandardItem(q(caption));
            // The entry index rides on the item in the first column, so it moves with the row when
            // the rows are sorted.
            first->setData(index++, pv::kEntryIndexRole);
            // The model takes over the items, so none of them is deleted here.
            list_.model()->appendRow({first, new QStandardItem(QStringLiteral("html")),
                                      new QStandardItem(q(size)),
                                      new QStandardItem(QStringLiteral("2002.08.01"))});
        }
    }
    // Entry indexes from the top row down: the order the user sees, independent of the captions.
    std::vector<int> order() const {
        std::vector<int> out;
        for (int row = 0; row < list_.rowCount(); ++row) out.push_back(list_.entryIndexAt(row));
        return out;
    }
    pv::ItemListView list_;
};

// order lists the entry indexes expected from top to bottom after sorting by column in the given
// direction.
struct SortCase {
    const char* name;
    int column;
    bool ascending;
    std::vector<int> order;
};

void PrintTo(const SortCase& c, std::ostream* os) {
    *os << c.name;
}

class ItemListSorts : public ItemListSortTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(ItemListSorts, RowsSortByTheColumnsText) {
    const SortCase c = GetParam();
    // b.htm is entry 0, c.htm is 1 and a.htm is 2. By name ascending that reads a, b, c, hence 2,
    // 0, 1.
    fill({{"b.htm", "9"}, {"c.htm", "100"}, {"a.htm", "10"}});
    list_.sortRows(c.column, c.ascending);
    EXPECT_EQ(order(), c.order);
}

// The case with equal types sorts in descending order on purpose: turning an ascending result
// round would give 2, 1, 0 instead of leaving the rows alone.
INSTANTIATE_TEST_SUITE_P(Columns, ItemListSorts,
                         ::testing::Values(SortCase{"NameAscending", 0, true, {2, 0, 1}},
                                           SortCase{"NameDescending", 0, false, {1, 0, 2}},
                                           // Sizes compare as text: 10, 100, 9.
                                           SortCase{"SizeAscending", 2, true, {2, 1, 0}},
                                           SortCase{"SizeDescending", 2, false, {0, 1, 2}},
                                           // Equal texts keep their order.
                                           SortCase{"EqualTypes", 1, false, {0, 1, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A selection belongs to the pages and not to the row numbers, otherwise a command after a sort
// would hit other pages.
TEST_F(ItemListSortTest, TheSelectedPagesStaySelectedThroughASort) {
    fill({{"b.htm", "1"}, {"c.htm", "2"}, {"a.htm", "3"}, {"d.htm", "4"}});
    // The flag Select adds to what is selected, so the second call keeps the first row, and Rows
    // takes in the other columns too.
    list_.selectionModel()->select(list_.model()->index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list_.selectionModel()->select(list_.model()->index(3, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list_.sortRows(0, false);  // d c b a
    std::vector<int> selected;
    // Entry indexes are compared, since the row numbers change: c and d were rows 1 and 3 and are
    // now rows 1 and 0. Read from the top this gives 3, then 1.
    for (int row : list_.selectedRows()) selected.push_back(list_.entryIndexAt(row));
    EXPECT_EQ(selected, (std::vector<int>{3, 1}));
}

}  // namespace
