// The options dialog driven through its widgets: the round trip of every kind of
// control through the settings file, Apply, OK, the close box and Cancel, the
// notice on returning to the built-in skin, the new rotation period, the
// listener, a refused write and the caption order.

#include "scripted_answers.h"
#include "services/ini_file.h"
#include "services/settings.h"
#include "services/texts.h"
#include "workspace/form_option.h"
#include "workspace_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The day the tests run on. It is later than the begin date put in by SetUp, so a moved date can
// be told from an untouched one.
const char* const kToday = "2024-03-05";

// The raw bytes, to prove that a cancelled dialog left the settings file exactly as it was. A file
// that cannot be opened reads as empty.
QByteArray fileBytes() {
    QFile file(wstest::settingsFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads the file afresh on each call and does not look at pv::gOptions, so a value found here was
// really written.
std::string stored(const char* key) {
    return pv::readIni(wstest::settingsFile().toStdString(), "option", key);
}

class CountingListener : public OptionsListener {
public:
    void optionsApplied() override {
        ++calls;
        // Read from the file at the moment of the call: it holds the new skin only if the file was
        // written before the listener was told.
        skinInFile = stored("option_skin_default");
    }
    int calls = 0;
    std::string skinInFile;
};

// Gives each test default options, a fixed day, a recorder in place of the real file association
// and scripted message boxes, and puts the former options back afterwards. A test sets
// pv::gOptions first and then calls open().
class OptionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = pv::gOptions;
        pv::gOptions = pv::Options();
        // A known start for the rotation period; the tests expect it unchanged when rotation is
        // off.
        pv::gOptions.skinBegin = "2024-01-01";
        pv::setTodayOverride(kToday);
        // Notes the mode it is called with and returns a default status. One entry in associations
        // is one time the options were applied.
        pv::setAssociationHook([this](int mode) {
            associations.push_back(mode);
            return pv::Status();
        });
        // Message boxes without a scripted answer of their own get 1, so the notice about the skin
        // does not stop a test that is not about it.
        scripted.messageFallback = 1;
    }
    void TearDown() override {
        // The hook holds a pointer to this fixture, so it has to go before the fixture does.
        pv::setAssociationHook(nullptr);
        pv::setTodayOverride("");
        pv::gOptions = saved_;
        // Has to follow the assignment above, so that the file gets the restored options and not
        // those of the test.
        pv::writeOption();
    }

    // A fresh dialog filled from the options in memory and shown.
    std::unique_ptr<Tform_option> open() {
        // The listener is a member of the fixture and the dialog a local of the test body, so the
        // dialog is gone before the listener it points to.
        auto dialog = std::make_unique<Tform_option>();
        dialog->setListener(&listener);
        // Fills the controls from pv::gOptions. Options changed after this point do not show in
        // the dialog, so tests set them before open().
        dialog->FormShow();
        dialog->show();
        return dialog;
    }

public:
    template <class T>
    static T* get(const Tform_option& dialog, const char* name) {
        // A missing control or one of another type fails the test by name; null is still returned,
        // as this is no ASSERT.
        auto* widget = qobject_cast<T*>(dialog.control(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Brings the tab holding widget to the front, as the user does before
    // reaching one of its controls.
    static void reach(QWidget* widget) {
        // A page of a QTabWidget sits in an inner stack, so the tab widget is the page's
        // grandparent, not its parent. The walk goes on to the window, so tabs within tabs would
        // all be switched.
        for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
            auto* tabs = w->parentWidget() && w->parentWidget()->parentWidget()
                             ? qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget())
                             : nullptr;
            // indexOf is -1 for a widget that is not itself a page, such as something deeper
            // inside one, and those steps of the walk change nothing.
            if (tabs && tabs->indexOf(w) >= 0) tabs->setCurrentWidget(w);
        }
    }
    static void clickControl(const Tform_option& dialog, const char* name) {
        QWidget* widget = dialog.control(name);
        ASSERT_NE(widget, nullptr) << name;
        // A control on a page that is not in front is hidden, and a user could not click it.
        reach(widget);
        // On the box itself: the rest of a check box's width does not take clicks.
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(6, widget->height() / 2));
    }
    static void typeInto(const Tform_option& dialog, const char* name, const QString& text) {
        auto* combo = get<QComboBox>(dialog, name);
        reach(combo);
        // The old text is selected so that the first key replaces it. Without this, typing 7 would
        // add to the number already there.
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), text);
    }
    static void chooseSkin(const Tform_option& dialog, int row) {
        auto* list = get<QListWidget>(dialog, "ListBox1");
        reach(list);
        // Rows are drawn in the list's viewport and visualItemRect is in its coordinates, so the
        // click has to go to the viewport and not to the list.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(row)).center());
    }
    // The three picture buttons: 0 OK, 1 Cancel, 2 Apply.
    static void press(const Tform_option& dialog, int button) {
        // Both arrays are indexed by button. For Apply, 2, the pointer first moves over Image_b5,
        // which brings up Image_b6, and that is the picture clicked.
        const char* const normal[] = {"Image_b1", "Image_b3", "Image_b5"};
        const char* const hover[] = {"Image_b2", "Image_b4", "Image_b6"};
        wstest::hover(dialog.control(normal[button]));
        wstest::click(dialog.control(hover[button]));
    }

protected:
    std::vector<int> associations;
    CountingListener listener;
    ScriptedAnswers scripted;

private:
    pv::Options saved_;
};

// One control changed by the user, the value the file then holds, and what a
// dialog opened again shows.
struct RoundTripCase {
    const char* name;
    // Sets the options before the dialog opens; null where the defaults already give a different
    // starting value. A row that ticks a box needs it to start from "0".
    std::function<void(pv::Options&)> before;
    std::function<void(const Tform_option&)> change;
    const char* key;
    // The text expected in the file and in memory alike; options are kept as strings.
    const char* value;
    std::function<bool(const Tform_option&)> shows;
};

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class OptionRoundTrip : public OptionFixture,
                        public ::testing::WithParamInterface<RoundTripCase> {};

// QAbstractButton is the common base of check boxes and radio buttons, so one helper serves both.
bool ticked(const Tform_option& d, const char* name) {
    return qobject_cast<QAbstractButton*>(d.control(name))->isChecked();
}
QString comboText(const Tform_option& d, const char* name) {
    return qobject_cast<QComboBox*>(d.control(name))->currentText();
}

TEST_P(OptionRoundTrip, ApplyWritesTheFileAndAReopenedDialogShowsIt) {
    const RoundTripCase& c = GetParam();
    if (c.before) c.before(pv::gOptions);
    auto dialog = open();
    c.change(*dialog);
    press(*dialog, 2);
    // Apply stores but leaves the dialog open, unlike OK.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(stored(c.key), c.value);
    EXPECT_EQ(*pv::findOption(c.key), c.value);

    // Memory is put back to the defaults before the file is read, so the value and the reopened
    // dialog can have got it only from the file.
    pv::gOptions = pv::Options();
    pv::readOption();
    EXPECT_EQ(*pv::findOption(c.key), c.value);
    auto reopened = open();
    EXPECT_TRUE(c.shows(*reopened));
}

// The controls start from the default options unless a row sets one first. TickHints sets "0", so
// its click ends at "1"; UntickToolbar sets nothing, so its click turns the default on into "0".
INSTANTIATE_TEST_SUITE_P(
    Table, OptionRoundTrip,
    ::testing::Values(
        RoundTripCase{"UntickToolbar", nullptr,
                      [](const auto& d) { OptionFixture::clickControl(d, "view_button"); },
                      "option_view_button", "0",
                      [](const auto& d) { return !ticked(d, "view_button"); }},
        RoundTripCase{"UntickStatus", nullptr,
                      [](const auto& d) { OptionFixture::clickControl(d, "view_status"); },
                      "option_view_status", "0",
                      [](const auto& d) { return !ticked(d, "view_status"); }},
        RoundTripCase{"TickHints", [](auto& o) { o.viewButtonHint = "0"; },
                      [](const auto& d) { OptionFixture::clickControl(d, "view_buttonhint"); },
                      "option_view_buttonhint", "1",
                      [](const auto& d) { return ticked(d, "view_buttonhint"); }},
        RoundTripCase{"TreeDepth", nullptr,
                      [](const auto& d) { OptionFixture::typeInto(d, "ComboBox1", "7"); },
                      "option_view_treeexpand", "7",
                      [](const auto& d) {
                          // The row number in the list is the depth itself: a stored "7" selects
                          // index 7.
                          return qobject_cast<QComboBox*>(d.control("ComboBox1"))->currentIndex() ==
                                 7;
                      }},
        RoundTripCase{"SmallIcons", nullptr,
                      [](const auto& d) { OptionFixture::clickControl(d, "view_listview3"); },
                      "option_view_listview", "3",
                      [](const auto& d) {
                          // A second button of the group is checked as well, since ticking one has
                          // to release the others.
                          return ticked(d, "view_listview3") && !ticked(d, "view_listview1");
                      }},
        RoundTripCase{"ListStyle", [](auto& o) { o.viewListView = "3"; },
                      [](const auto& d) { OptionFixture::clickControl(d, "view_listview2"); },
                      "option_view_listview", "2",
                      [](const auto& d) {
                          return ticked(d, "view_listview2") && !ticked(d, "view_listview3");
                      }},
        RoundTripCase{"UntickAssociation", nullptr,
                      [](const auto& d) { OptionFixture::clickControl(d, "safe_regeditfile"); },
                      "option_safe_regeditfile", "0",
                      [](const auto& d) { return !ticked(d, "safe_regeditfile"); }},
        RoundTripCase{"TickHistory", [](auto& o) { o.safeHistory = "0"; },
                      [](const auto& d) { OptionFixture::clickControl(d, "safe_history"); },
                      "option_safe_history", "1",
                      [](const auto& d) { return ticked(d, "safe_history"); }},
        RoundTripCase{"UntickHideLock", nullptr,
                      [](const auto& d) { OptionFixture::clickControl(d, "safe_hidelock"); },
                      "option_safe_hidelock", "0",
                      [](const auto& d) { return !ticked(d, "safe_hidelock"); }},
        RoundTripCase{"UntickRotation", nullptr,
                      [](const auto& d) { OptionFixture::clickControl(d, "skin_autoskin"); },
                      "option_skin_autoskin", "0",
                      [](const auto& d) {
                          // The period box follows the rotation box when the dialog is filled, not
                          // just when the user clicks.
                          return !ticked(d, "skin_autoskin") &&
                                 !d.control("ComboBox2")->isEnabled();
                      }},
        RoundTripCase{"TypedPeriod", nullptr,
                      [](const auto& d) { OptionFixture::typeInto(d, "ComboBox2", "12"); },
                      "option_skin_date", "12",
                      [](const auto& d) { return comboText(d, "ComboBox2") == "12"; }},
        RoundTripCase{"SkinOne", nullptr, [](const auto& d) { OptionFixture::chooseSkin(d, 1); },
                      "option_skin_default", "1",
                      [](const auto& d) {
                          // The stored number is the row in the list, counted from zero.
                          return qobject_cast<QListWidget*>(d.control("ListBox1"))->currentRow() ==
                                 1;
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OptionFixture, ApplyStoresEveryControlAndAppliesTheOptions) {
    pv::gOptions.viewMemo = "memo kept";
    // Starts switched off, so the click turns the association on and the hook is called with 1.
    pv::gOptions.safeRegeditFile = "0";
    auto dialog = open();
    clickControl(*dialog, "safe_regeditfile");
    press(*dialog, 2);
    EXPECT_EQ(associations, std::vector<int>{1});
    // Keys without a control keep their values.
    EXPECT_EQ(stored("option_view_memo"), "memo kept");
    // No control in the dialog sets the number of skins, yet Apply writes it back with the value
    // it had in memory.
    EXPECT_EQ(stored("option_skin_count"), "2");
    EXPECT_EQ(stored("option_safe_emptypassword"), "0");
}

TEST_F(OptionFixture, ListStyleOutsideOneToThreeTicksNoneAndIsKept) {
    // Only 1 to 3 have a radio button. With none ticked, Apply has no choice to store and must
    // leave the 4 alone.
    pv::gOptions.viewListView = "4";
    auto dialog = open();
    for (const char* name : {"view_listview1", "view_listview2", "view_listview3"}) {
        EXPECT_FALSE(ticked(*dialog, name)) << name;
    }
    press(*dialog, 2);
    EXPECT_EQ(stored("option_view_listview"), "4");
}

TEST_F(OptionFixture, RotationBoxEnablesThePeriodAtOnceAndThePeriodIsStoredAnyway) {
    pv::gOptions.skinAutoSkin = "0";
    pv::gOptions.skinDate = "30";
    auto dialog = open();
    QWidget* period = dialog->control("ComboBox2");
    EXPECT_FALSE(period->isEnabled());
    // The period is filled in even though its box is disabled.
    EXPECT_EQ(comboText(*dialog, "ComboBox2"), QStringLiteral("30"));
    clickControl(*dialog, "skin_autoskin");
    EXPECT_TRUE(period->isEnabled());
    clickControl(*dialog, "skin_autoskin");
    EXPECT_FALSE(period->isEnabled());
    // Rotation is off again and the period box disabled, but its value is still written, so the
    // number is there when rotation is switched back on.
    press(*dialog, 2);
    EXPECT_EQ(stored("option_skin_date"), "30");
}

TEST_F(OptionFixture, EmptyPasswordBoxIsNeverShownButKeepsItsValue) {
    pv::gOptions.safeEmptyPassword = "1";
    auto dialog = open();
    // isVisible needs the whole chain of parents to be visible, so the tab is brought to the front
    // first. Otherwise the box would count as invisible just for being on another page, and the
    // check would prove nothing.
    reach(dialog->control("safe_regeditfile"));
    EXPECT_FALSE(dialog->control("safe_emptypassword")->isVisible());
    EXPECT_TRUE(dialog->control("safe_regeditfile")->isVisible());
    press(*dialog, 2);
    EXPECT_EQ(stored("option_safe_emptypassword"), "1");
}

struct RotationCase {
    const char* name;
    const char* autoskin;
    // With rotation on, Apply moves the date to the set day, 2024-03-05; with rotation off, the
    // date from SetUp stays.
    const char* begin;  // the begin date after Apply
};

class OptionRotation : public OptionFixture, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(OptionRotation, ApplyWithRotationOnStartsANewPeriodToday) {
    pv::gOptions.skinAutoSkin = GetParam().autoskin;
    auto dialog = open();
    press(*dialog, 2);
    EXPECT_EQ(pv::gOptions.skinBegin, GetParam().begin);
    EXPECT_EQ(stored("option_skin_begin"), GetParam().begin);
}

INSTANTIATE_TEST_SUITE_P(Table, OptionRotation,
                         ::testing::Values(RotationCase{"On", "1", kToday},
                                           RotationCase{"Off", "0", "2024-01-01"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OptionFixture, ASecondApplyOnALaterDayMovesTheBeginDate) {
    auto dialog = open();
    press(*dialog, 2);
    // The day is looked up at each Apply and not kept from the opening of the dialog: the same
    // dialog, still open, stores the later date.
    pv::setTodayOverride("2024-04-10");
    press(*dialog, 2);
    EXPECT_EQ(stored("option_skin_begin"), "2024-04-10");
}

struct NoticeCase {
    const char* name;
    const char* before;  // option_skin_default when shown
    // The row counts from zero, and row 0 is the built-in skin.
    int row;             // the skin chosen
    bool notice;
};

class OptionNotice : public OptionFixture, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(OptionNotice, OnlyReturningToTheBuiltInSkinTellsTheUser) {
    const NoticeCase& c = GetParam();
    // The general answer is taken away and one answer is scripted only where the notice is due, so
    // a message in another case has none waiting for it.
    scripted.messageFallback.reset();
    if (c.notice) scripted.messages = {1};
    pv::gOptions.skinDefault = c.before;
    auto dialog = open();
    chooseSkin(*dialog, c.row);
    press(*dialog, 2);
    if (c.notice) {
        ASSERT_EQ(scripted.questions.size(), 1u);
        EXPECT_EQ(scripted.questions[0].text, QStringLiteral("Back to the plain look"));
        EXPECT_EQ(scripted.questions[0].caption, QStringLiteral("Information"));
        EXPECT_EQ(scripted.questions[0].number, pv::kMessInformation);
    } else {
        EXPECT_TRUE(scripted.questions.empty());
    }
    // After Apply the chosen row becomes the skin to compare with. In OneToZero the first Apply
    // goes from 1 to 0 and tells the user; the second compares 0 with 0 and stays silent.
    EXPECT_EQ(dialog->skinBefore(), QString::number(c.row));
    // Apply again without a change: nothing more to tell.
    press(*dialog, 2);
    EXPECT_EQ(scripted.questions.size(), c.notice ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, OptionNotice,
                         ::testing::Values(NoticeCase{"OneToZero", "1", 0, true},
                                           NoticeCase{"ZeroStays", "0", 0, false},
                                           NoticeCase{"ZeroToOne", "0", 1, false},
                                           NoticeCase{"OneStays", "1", 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OptionFixture, BackgroundFollowsTheSkinAndTheWindowFitsIt) {
    auto dialog = open();
    // A change of skin may change the background picture, so the window has to be fitted to it
    // again after Apply.
    chooseSkin(*dialog, 1);
    press(*dialog, 2);
    QWidget* background = dialog->control("Image1");
    EXPECT_EQ(dialog->size(), background->size() + QSize(5, 5));
}

struct ButtonCase {
    const char* name;
    const char* how;  // "ok", "apply", "cancel", "closebox", "okcaption", "applycaption"
    // Whether the change reaches the file, memory, the listener and the association. These go
    // together: a button does all of it or none.
    bool stores;
    bool closes;
};

class OptionButtons : public OptionFixture, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(OptionButtons, StoreAndCloseAsTheButtonSays) {
    const ButtonCase& c = GetParam();
    const std::string how = c.how;
    // Starting from skin 1 and choosing 0 below makes the notice due, so one message shows that
    // the options were applied and none that they were not.
    pv::gOptions.skinDefault = "1";
    // Written before the bytes are taken, so that the file already matches memory and any later
    // difference comes from the dialog.
    pv::writeOption();
    const QByteArray before = fileBytes();
    const pv::Options inMemory = pv::gOptions;
    auto dialog = open();
    // Three kinds of control are changed, a check box, a radio button and the list, so a cancel
    // that put back just one kind would be caught.
    clickControl(*dialog, "view_status");
    clickControl(*dialog, "view_listview2");
    chooseSkin(*dialog, 0);
    if (how == "ok") press(*dialog, 0);
    if (how == "cancel") press(*dialog, 1);
    if (how == "apply") press(*dialog, 2);
    // The close box stores and closes as OK does, while Escape, sent to the dialog itself, drops
    // the changes as Cancel does.
    if (how == "closebox") wstest::click(dialog->control("Image4"));
    if (how == "okcaption") wstest::click(dialog->control("Label_b"));
    if (how == "applycaption") wstest::click(dialog->control("Label_b2"));
    if (how == "escape") QTest::keyClick(dialog.get(), Qt::Key_Escape);

    EXPECT_EQ(dialog->isVisible(), !c.closes);
    if (c.stores) {
        // One call only, though OK both stores and closes: closing must not apply the options a
        // second time.
        EXPECT_EQ(listener.calls, 1);
        EXPECT_EQ(listener.skinInFile, "0");  // told after the file was written
        EXPECT_EQ(stored("option_view_status"), "0");
        EXPECT_EQ(stored("option_view_listview"), "2");
        EXPECT_EQ(pv::gOptions.skinDefault, "0");
        EXPECT_EQ(associations.size(), 1u);
        EXPECT_EQ(scripted.messageTexts().size(), 1u);
    } else {
        EXPECT_EQ(listener.calls, 0);
        EXPECT_EQ(fileBytes(), before);
        // Memory is checked as well as the file, since changes kept in pv::gOptions would reach
        // the file with the next write.
        EXPECT_EQ(pv::gOptions.viewStatus, inMemory.viewStatus);
        EXPECT_EQ(pv::gOptions.viewListView, inMemory.viewListView);
        EXPECT_EQ(pv::gOptions.skinDefault, "1");
        EXPECT_TRUE(associations.empty());
        EXPECT_TRUE(scripted.questions.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OptionButtons,
                         ::testing::Values(ButtonCase{"Ok", "ok", true, true},
                                           ButtonCase{"OkCaption", "okcaption", true, true},
                                           ButtonCase{"CloseBox", "closebox", true, true},
                                           ButtonCase{"Apply", "apply", true, false},
                                           ButtonCase{"ApplyCaption", "applycaption", true, false},
                                           ButtonCase{"Cancel", "cancel", false, true},
                                           ButtonCase{"Escape", "escape", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OptionFixture, CancelAfterApplyKeepsWhatWasApplied) {
    auto dialog = open();
    clickControl(*dialog, "view_button");
    press(*dialog, 2);
    clickControl(*dialog, "view_status");
    // Cancel drops what was changed since the last Apply and does not undo that Apply: view_button
    // stays "0" and view_status keeps "1". The listener has heard of the one Apply alone.
    press(*dialog, 1);
    EXPECT_EQ(stored("option_view_button"), "0");
    EXPECT_EQ(stored("option_view_status"), "1");
    EXPECT_EQ(listener.calls, 1);
}

TEST_F(OptionFixture, WithoutAListenerApplyStillWritesTheOptions) {
    // Built by hand because open() sets a listener. OK must store and close without one.
    Tform_option dialog;
    dialog.FormShow();
    dialog.show();
    clickControl(dialog, "view_button");
    press(dialog, 0);
    EXPECT_EQ(stored("option_view_button"), "0");
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(OptionFixture, RefusedWriteIsReportedAndTheDialogStaysOpen) {
    auto dialog = open();
    const std::string settings = pv::settingsPath();
    const std::string blocked = "/nonexistent-folder-of-pagevault/Pagevault.ini";
    // Changed after the dialog was filled. The folder does not exist, so the write made by OK
    // fails.
    pv::setSettingsPath(blocked);
    clickControl(*dialog, "view_button");
    press(*dialog, 0);
    // Put back at once, so that the write in TearDown goes to the real settings file.
    pv::setSettingsPath(settings);

    ASSERT_EQ(scripted.questions.size(), 1u);
    EXPECT_EQ(scripted.questions[0].number, pv::kMessError);
    EXPECT_EQ(scripted.questions[0].text, QString::fromStdString("Unable to write to " + blocked));
    // OK normally closes the dialog. After a failed write it stays open, and neither the listener
    // nor the association hook is called.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(listener.calls, 0);
    EXPECT_TRUE(associations.empty());
    EXPECT_EQ(pv::gOptions.viewButton, "0");  // memory holds what was stored before the write
}

TEST_F(OptionFixture, CaptionsTakeGeneratedKeysThenTheFixedOnes) {
    auto dialog = open();
    auto label = [&](const char* name) { return get<QLabel>(*dialog, name)->text(); };
    auto button = [&](const char* name) { return get<QAbstractButton>(*dialog, name)->text(); };
    // Fixed keys win over the generated ones of the same labels.
    EXPECT_EQ(label("Label_b"), QStringLiteral("OK"));
    EXPECT_EQ(label("Label7"), QStringLiteral("Options"));
    EXPECT_EQ(label("Label_b1"), QStringLiteral("Cancel"));
    EXPECT_EQ(label("Label_b2"), QStringLiteral("Apply"));
    // Generated keys, letter for letter and without regard to case.
    EXPECT_EQ(label("skin_date"), QStringLiteral("Period:"));
    // A control whose key is missing ends up with an empty text and not with its own name.
    EXPECT_EQ(label("view_treeexpand"), QString());  // no key: no text
    EXPECT_EQ(button("view_button"), QStringLiteral("Toolbar"));
    EXPECT_EQ(button("view_listview2"), QStringLiteral("List"));
    auto* tabs = get<QTabWidget>(*dialog, "PageControl1");
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("View"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Skin"));
    // A tab without a key gets an empty title in the same way; the page itself stays, so the count
    // above is still 3.
    EXPECT_EQ(tabs->tabText(1), QString());
}

TEST_F(OptionFixture, SkinListHoldsOneNamePerSkinAndTheMemoDescribesTheSelected) {
    pv::gOptions.skinDefault = "1";
    auto dialog = open();
    auto* list = get<QListWidget>(*dialog, "ListBox1");
    auto* memo = get<QPlainTextEdit>(*dialog, "Memo1");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Plain"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Dusk"));
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Dusk look"));
    chooseSkin(*dialog, 0);
    // The description changes as soon as another row is selected, without Apply.
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Plain look"));

    // The number of rows comes from the option and not from the names that are there: with a count
    // of 3 and two names, the third row is there but empty.
    pv::gOptions.skinCount = "3";
    auto three = open();
    EXPECT_EQ(get<QListWidget>(*three, "ListBox1")->count(), 3);
    EXPECT_EQ(get<QListWidget>(*three, "ListBox1")->item(2)->text(), QString());
}

TEST_F(OptionFixture, SkinOutsideTheListSelectsNothingAndStoresMinusOne) {
    pv::gOptions.skinDefault = "5";
    auto dialog = open();
    // Two skins give the rows 0 and 1, so 5 matches none. The list has no current row, which Qt
    // reports as -1, and Apply stores that number as it is.
    EXPECT_EQ(get<QListWidget>(*dialog, "ListBox1")->currentRow(), -1);
    EXPECT_EQ(get<QPlainTextEdit>(*dialog, "Memo1")->toPlainText(), QString());
    press(*dialog, 2);
    EXPECT_EQ(stored("option_skin_default"), "-1");
}

TEST_F(OptionFixture, TreeLevelsAndRotationDaysTakeDigitsOnly) {
    auto dialog = open();
    get<QTabWidget>(*dialog, "PageControl1")->setCurrentIndex(2);
    // The period box is disabled while rotation is off and would take no keys, so rotation is
    // switched on before typing.
    get<QCheckBox>(*dialog, "skin_autoskin")->setChecked(true);
    const struct {
        const char* box;
        int tab;
    } boxes[] = {{"ComboBox1", 0}, {"ComboBox2", 2}};
    for (const auto& b : boxes) {
        get<QTabWidget>(*dialog, "PageControl1")->setCurrentIndex(b.tab);
        // Letters, the space, the minus sign and the dot are dropped key by key while the digits
        // go in, so "x1 -2.b3" leaves "123".
        typeInto(*dialog, b.box, QStringLiteral("x1 -2.b3"));
        EXPECT_EQ(get<QComboBox>(*dialog, b.box)->currentText(), QStringLiteral("123")) << b.box;
    }
}

TEST_F(OptionFixture, ExecuteShowsTheDialogModally) {
    // execute makes its own dialog and returns only when it is closed, so the steps are handed
    // over first. OK at their end closes the dialog and lets execute return.
    wstest::onModal([](QWidget* modal) {
        auto* dialog = qobject_cast<Tform_option*>(modal);
        ASSERT_NE(dialog, nullptr);
        clickControl(*dialog, "view_buttonhint");
        press(*dialog, 0);
    });
    // The listener passed here has to reach the dialog that execute makes; the one call counted
    // below shows that it does.
    Tform_option::execute(&listener);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(stored("option_view_buttonhint"), "0");
}

}  // namespace
