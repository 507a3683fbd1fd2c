// The quick-help window: when it opens by itself, the state of its box, paging
// with Previous and Next, what Close and the close box write, and a refused
// write of the settings file.

#include "scripted_answers.h"
#include "services/texts.h"
#include "workspace/form_quickhelp.h"
#include "workspace_env.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// Drives the quick-help window through a settings file on disk and reads the results back from its
// widgets, the page global and the showhelp key. Most tests write a private ini file, point the pv
// settings path at it, then open the window either modally through pv::showQuickHelp or directly
// as a Tform_quickhelp, and click its controls by name. Three table-driven suites cover opening,
// paging and closing; the single tests play longer sequences. The settings path and the page
// number are process-wide, so the file has to be in place before the window loads, and the fixture
// restores the shared path afterwards.
const char* const kPages =
    "help_1=Page one\n"
    "help_2=Page two\n"
    "help_3=Page three\n";

// Each test works on its own copy of the shared settings file (texts included)
// with its own section "quickhelp".
class QuickhelpFixture : public ::testing::Test {
protected:
    // The path is global while the temporary folder goes away with the fixture, so without this a
    // later test would be left with a path into a deleted folder.
    void TearDown() override { pv::setSettingsPath(wstest::settingsFile().toStdString()); }

    // showhelp and helpcount are left out of the file when not given.
    void writeSettings(std::optional<std::string> showhelp, std::optional<std::string> helpcount) {
        // ASSERT_TRUE can only return from a void function and leaves just this helper, not the
        // test that called it.
        QFile shared(wstest::settingsFile());
        ASSERT_TRUE(shared.open(QIODevice::ReadOnly));
        std::ofstream out(path());
        // The section header goes after the copied texts, so the keys that follow, page texts
        // included, land in quickhelp. The shared file must end with a line break for the header
        // to start its own line.
        out << shared.readAll().toStdString() << "[quickhelp]\n";
        if (showhelp) out << "showhelp=" << *showhelp << "\n";
        if (helpcount) out << "helpcount=" << *helpcount << "\n";
        out << kPages;
        // Closing flushes the stream, so the path set next names a complete file; the stream would
        // otherwise stay open until the function returns.
        out.close();
        pv::setSettingsPath(path());
    }

    std::string path() const { return dir.filePath(QStringLiteral("Pagevault.ini")).toStdString(); }
    // An absent key is expected to read as an empty string; the tables compare with value_or("")
    // for that reason.
    std::string showhelp() const { return pv::readIni(path(), "quickhelp", "showhelp"); }

    // Runs showQuickHelp(mode); action gets the window when one opens and must
    // close it. True when a window opened.
    static bool runShowQuickHelp(int mode, const std::function<void(Tform_quickhelp*)>& action) {
        // showQuickHelp does not return while its modal window is open, so the action runs from a
        // timer that fires inside the modal event loop. If no window opens, the call returns and
        // this flag is still false.
        bool opened = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* window = qobject_cast<Tform_quickhelp*>(QApplication::activeModalWidget());
            // The cast also gives null for a modal window of another type; polling then simply
            // goes on with the next tick.
            if (window == nullptr) return;
            // Stopped before the action, because a click may process events and another tick would
            // run the action a second time on the same window.
            poll.stop();
            opened = true;
            action(window);
            // A window left open would block showQuickHelp for good. Ending it here turns a hang
            // into a recorded failure.
            if (window->isVisible()) {
                ADD_FAILURE() << "the window stayed open";
                window->done(0);
            }
        });
        // The timer has to run before the blocking call, as nothing after that call executes until
        // the window is closed.
        poll.start(10);
        pv::showQuickHelp(mode);
        return opened;
    }

    static bool ticked(Tform_quickhelp* window) {
        return qobject_cast<QCheckBox*>(window->control("CheckBox1"))->isChecked();
    }

    // The test framework builds a new fixture object for each test, so every test gets an empty
    // folder, deleted again when the fixture is destroyed.
    QTemporaryDir dir;
};

// One row of the opening table. An unset showhelp leaves the key out of the file; mode 1 is the
// program start and mode 0 a request by the user. The ticked value is compared only when the
// window opens.
struct OpenCase {
    const char* name;
    std::optional<std::string> showhelp;
    int mode;
    bool opens;
    bool ticked;  // the box when it opens
};

class QuickhelpOpening : public QuickhelpFixture, public ::testing::WithParamInterface<OpenCase> {};

// Closing through Label_b2 writes the box back, so the key can change although nobody touched the
// box. With "yes" and mode 0 the window opens unticked and the key becomes "0"; with mode 1
// nothing opens and "yes" stays.
TEST_P(QuickhelpOpening, OpensByModeAndShowhelpAndClosingWritesTheBox) {
    const OpenCase c = GetParam();
    writeSettings(c.showhelp, "3");
    // Stays unset unless the action ran, which keeps "never opened" apart from "opened with the
    // box clear".
    std::optional<bool> box;
    const bool opened = runShowQuickHelp(c.mode, [&](Tform_quickhelp* window) {
        box = ticked(window);
        wstest::click(window->control("Label_b2"));
    });
    EXPECT_EQ(opened, c.opens);
    if (c.opens) {
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(*box, c.ticked);
        EXPECT_EQ(showhelp(), c.ticked ? "1" : "0");
    } else {
        EXPECT_EQ(showhelp(), c.showhelp.value_or("")) << "nothing is written";
    }
}

// Four showhelp values, each in both modes. Mode 0 opens whatever the value, mode 1 only for "1",
// and the box is ticked only for "1". The last argument names each test after its row, so the
// names must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Table, QuickhelpOpening,
    ::testing::Values(OpenCase{"MissingAtStart", std::nullopt, 1, false, false},
                      OpenCase{"MissingOnRequest", std::nullopt, 0, true, false},
                      OpenCase{"OneAtStart", "1", 1, true, true},
                      OpenCase{"OneOnRequest", "1", 0, true, true},
                      OpenCase{"ZeroAtStart", "0", 1, false, false},
                      OpenCase{"ZeroOnRequest", "0", 0, true, false},
                      OpenCase{"OtherTextAtStart", "yes", 1, false, false},
                      OpenCase{"OtherTextOnRequest", "yes", 0, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// One state of the window: the page shown, its text and which buttons are enabled.
struct PageState {
    // Compared with pv::gQuickHelpPage, which counts from 1 and stays at 1 even when there are no
    // pages.
    int page;
    const char* text;
    // Covers both the picture and the caption of the button, as does the next field. In the table
    // previous is true when the page is above 1, and next when it is below the count.
    bool previous;
    bool next;
};

struct PagingCase {
    const char* name;
    std::optional<std::string> helpcount;
    const char* steps;              // 'N' Next, 'P' Previous, one state expected after each
    std::vector<PageState> states;  // the first one right after opening
};

class QuickhelpPaging : public QuickhelpFixture,
                        public ::testing::WithParamInterface<PagingCase> {};

// The window is built directly instead of through showQuickHelp, so no modal loop blocks the test
// and it can click and check in turn. That leaves loading the settings and calling FormShow before
// show to the test itself.
TEST_P(QuickhelpPaging, PreviousAndNextFollowThePageCount) {
    const PagingCase c = GetParam();
    writeSettings("1", c.helpcount);
    pv::loadQuickHelp();
    Tform_quickhelp window;
    window.FormShow();
    window.show();
    // The trace carries the steps taken so far, so a failure after the second Next in a row reads
    // after "NN".
    auto check = [&](const PageState& want, const std::string& after) {
        SCOPED_TRACE("after \"" + after + "\"");
        EXPECT_EQ(pv::gQuickHelpPage, want.page);
        EXPECT_EQ(qobject_cast<QPlainTextEdit*>(window.control("Memo1"))->toPlainText(),
                  QString::fromUtf8(want.text));
        EXPECT_EQ(window.control("Image_b2")->isEnabled(), want.previous);
        EXPECT_EQ(window.control("Label_b")->isEnabled(), want.previous);
        EXPECT_EQ(window.control("Image_b4")->isEnabled(), want.next);
        EXPECT_EQ(window.control("Label_b1")->isEnabled(), want.next);
    };
    // The loop below indexes the states by the number of steps done, so a shorter list would be
    // read past its end. "NNNPP" has five steps and needs six states.
    ASSERT_EQ(c.states.size(), std::string(c.steps).size() + 1);
    check(c.states[0], "");
    std::string done;
    for (const char step : std::string(c.steps)) {
        // Alternately through the hover picture and through the caption.
        const bool byPicture = done.size() % 2 == 0;
        // With "NNNPP" the clicks go to picture, caption, picture for Next, then caption, picture
        // for Previous, so both ways are used in each direction. The pointer first enters the
        // normal picture, since the picture clicked is the one for hovering.
        if (step == 'N') {
            wstest::hover(window.control("Image_b3"));
            wstest::click(window.control(byPicture ? "Image_b4" : "Label_b1"));
        } else {
            wstest::hover(window.control("Image_b1"));
            wstest::click(window.control(byPicture ? "Image_b2" : "Label_b"));
        }
        // Extended before the check, so its length is the index of the state to expect: 1 after
        // the first step, as state 0 was checked at opening.
        done += step;
        check(c.states[done.size()], done);
    }
    EXPECT_TRUE(window.isVisible());
}

// A click beyond either end leaves the page as it is: the third Next of ThreePages stays on page
// 3. Blanks around the count are ignored, while text that is not wholly a number, or a negative
// one, counts as no pages yet still shows page one. The count and not the number of help_ keys
// sets the last page, so a count of 4 gives an empty fourth page.
INSTANTIATE_TEST_SUITE_P(
    Table, QuickhelpPaging,
    ::testing::Values(PagingCase{"OnePage",
                                 "1",
                                 "NP",
                                 {{1, "Page one", false, false},
                                  {1, "Page one", false, false},
                                  {1, "Page one", false, false}}},
                      PagingCase{"ThreePages",
                                 "3",
                                 "NNNPP",
                                 {{1, "Page one", false, true},
                                  {2, "Page two", true, true},
                                  {3, "Page three", true, false},
                                  {3, "Page three", true, false},
                                  {2, "Page two", true, true},
                                  {1, "Page one", false, true}}},
                      PagingCase{"BlanksAroundTheCount",
                                 " 2 ",
                                 "NN",
                                 {{1, "Page one", false, true},
                                  {2, "Page two", true, false},
                                  {2, "Page two", true, false}}},
                      PagingCase{"MissingPageKeyShowsAnEmptyPage",
                                 "4",
                                 "NNNP",
                                 {{1, "Page one", false, true},
                                  {2, "Page two", true, true},
                                  {3, "Page three", true, true},
                                  {4, "", true, false},
                                  {3, "Page three", true, true}}},
                      PagingCase{"MissingCountIsNoPages",
                                 std::nullopt,
                                 "NP",
                                 {{1, "Page one", false, false},
                                  {1, "Page one", false, false},
                                  {1, "Page one", false, false}}},
                      PagingCase{"NonNumericCountIsNoPages",
                                 "three",
                                 "N",
                                 {{1, "Page one", false, false}, {1, "Page one", false, false}}},
                      PagingCase{"TrailingLettersAreNoPages",
                                 "3x",
                                 "N",
                                 {{1, "Page one", false, false}, {1, "Page one", false, false}}},
                      PagingCase{"NegativeCountIsNoPages",
                                 "-2",
                                 "N",
                                 {{1, "Page one", false, false}, {1, "Page one", false, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first pass leaves the page number at 2, so the second pass shows that opening sets it back
// to 1.
TEST_F(QuickhelpFixture, EveryOpeningStartsAtPageOneWithTheTextsFromKeys) {
    writeSettings("0", "3");
    auto text = [](Tform_quickhelp* window, const char* name) {
        return qobject_cast<QLabel*>(window->control(name))->text();
    };
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        runShowQuickHelp(0, [&](Tform_quickhelp* window) {
            EXPECT_EQ(pv::gQuickHelpPage, 1);
            EXPECT_EQ(text(window, "L_caption"), QStringLiteral("Quick start"));
            EXPECT_EQ(text(window, "Label_b"), QStringLiteral("Back"));
            EXPECT_EQ(text(window, "Label_b1"), QStringLiteral("Forward"));
            EXPECT_EQ(text(window, "Label_b2"), QStringLiteral("Done"));
            auto* box = qobject_cast<QAbstractButton*>(window->control("CheckBox1"));
            EXPECT_EQ(box->text(), QStringLiteral("Show at start")) << "the box names itself";
            wstest::click(window->control("Label_b1"));
            EXPECT_EQ(pv::gQuickHelpPage, 2);
            // Escape closes without writing the box, so the second pass reads the same file as the
            // first.
            QTest::keyClick(window, Qt::Key_Escape);
        });
    }
}

// One row of the closing table. A toggle reverses the state the box opens with: clear for a
// missing key, ticked for "1".
struct CloseCase {
    const char* name;
    std::optional<std::string> showhelp;
    bool toggle;                         // click the box before closing
    const char* how;                     // "button", "caption", "closebox", "escape"
    std::optional<std::string> written;  // "showhelp" afterwards; unset: as before
};

class QuickhelpClose : public QuickhelpFixture, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(QuickhelpClose, WritesTheBoxOnlyThroughCloseAndTheCloseBox) {
    const CloseCase c = GetParam();
    writeSettings(c.showhelp, "2");
    // Mode 0 opens for any showhelp value, so every row gets its window, including those where the
    // key is missing.
    ASSERT_TRUE(runShowQuickHelp(0, [&](Tform_quickhelp* window) {
        if (c.toggle) wstest::click(window->control("CheckBox1"));
        const std::string how = c.how;
        if (how == "button") {
            wstest::hover(window->control("Image_b5"));
            wstest::click(window->control("Image_b6"));
        } else if (how == "caption") {
            wstest::click(window->control("Label_b2"));
        } else if (how == "closebox") {
            wstest::click(window->control("Image4"));
        } else {
            QTest::keyClick(window, Qt::Key_Escape);
        }
    }));
    // An unset written falls back to the value from before, and that to an empty string.
    // EscapeWritesNothing clears the box but still expects "1"; EscapeLeavesItMissing expects the
    // key to read as empty.
    EXPECT_EQ(showhelp(), c.written.value_or(c.showhelp.value_or("")));
}

// UntouchedCloseBox shows that closing writes "0" for a key that was missing, even when the box
// was not clicked.
INSTANTIATE_TEST_SUITE_P(
    Table, QuickhelpClose,
    ::testing::Values(CloseCase{"TickedThenCloseBox", std::nullopt, true, "closebox", "1"},
                      CloseCase{"UntouchedCloseBox", std::nullopt, false, "closebox", "0"},
                      CloseCase{"UntickedThenButton", "1", true, "button", "0"},
                      CloseCase{"KeptTickedCaption", "1", false, "caption", "1"},
                      CloseCase{"EscapeWritesNothing", "1", true, "escape", std::nullopt},
                      CloseCase{"EscapeLeavesItMissing", std::nullopt, true, "escape",
                                std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The same file is kept through all four calls, so each start sees what the previous closing
// wrote: missing, then "1", then "0". The empty actions are for calls that should open nothing;
// were a window to appear, the helper would close it and record a failure.
TEST_F(QuickhelpFixture, TickingTheBoxAndClosingMakesItOpenByItselfAtTheNextStart) {
    writeSettings(std::nullopt, "3");
    EXPECT_FALSE(runShowQuickHelp(1, [](Tform_quickhelp*) {}));
    EXPECT_TRUE(runShowQuickHelp(0, [](Tform_quickhelp* window) {
        EXPECT_FALSE(ticked(window));
        wstest::click(window->control("CheckBox1"));
        wstest::click(window->control("Image4"));
    }));
    EXPECT_TRUE(runShowQuickHelp(1, [](Tform_quickhelp* window) {
        EXPECT_TRUE(ticked(window));
        wstest::click(window->control("CheckBox1"));
        wstest::click(window->control("Image4"));
    }));
    EXPECT_FALSE(runShowQuickHelp(1, [](Tform_quickhelp*) {}));
}

TEST_F(QuickhelpFixture, RefusedWriteIsReportedAndTheWindowStaysOpen) {
    // A file where the settings folder should be refuses the write, even to root.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    std::ofstream(blocker.toStdString()) << "not a folder";
    const std::string refused = (blocker + QStringLiteral("/Pagevault.ini")).toStdString();
    // Set directly, without writeSettings, because no file can be created below a plain file.
    // TearDown puts the shared path back.
    pv::setSettingsPath(refused);

    ScriptedAnswers scripted;
    // One answer for each expected refusal. No fallback is set, so a third message would count as
    // a failure.
    scripted.messages = {1, 1};
    pv::loadQuickHelp();
    Tform_quickhelp window;
    window.FormShow();
    window.show();
    // First the close box with the box untouched, then Close after a click on it: both ways must
    // report the refusal and keep the window open.
    wstest::click(window.control("Image4"));
    EXPECT_TRUE(window.isVisible());
    wstest::click(window.control("CheckBox1"));
    wstest::click(window.control("Label_b2"));
    EXPECT_TRUE(window.isVisible());

    ASSERT_EQ(scripted.questions.size(), 2u);
    for (const auto& question : scripted.questions) {
        EXPECT_EQ(question.kind, "message");
        EXPECT_EQ(question.text, QString::fromStdString("Unable to write to " + refused));
        EXPECT_EQ(question.number, pv::kMessError);
    }
    // Escape does not try to write, so it still gets the user out while the file cannot be
    // written.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(scripted.questions.size(), 2u) << "Escape writes nothing";
}

}  // namespace
