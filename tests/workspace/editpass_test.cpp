// The password dialog: the acceptance rules in both modes, Enter, the length
// limit, the echo, and editPassword's results. Cancel and the other ways of
// closing it are in dialog_close_test.cpp.

#include "scripted_answers.h"
#include "services/settings.h"
#include "services/texts.h"
#include "workspace/form_editpass.h"
#include "workspace/globals.h"
#include "workspace_env.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// Drives the password dialog with simulated keys and clicks and checks what it leaves behind: its
// accepted() value, the global cancel flag and the messages recorded by the scripted answers. The
// fixture first puts known values in the globals; a test then calls setup with a mode, fills the
// entries and confirms. One table covers acceptance and refusal through OK, and single tests cover
// Enter, the length and the echo. Two more call editPassword itself, first with prepared answers,
// then with the real dialog. The last table puts other refusal texts in the settings file and
// expects to see them.
const QString kEmpty = QStringLiteral("密码不能为空！");
const QString kMismatch = QStringLiteral("两次输入的密码不一致！");

class EditpassFixture : public ::testing::Test {
protected:
    // After an accept the flag is 0 and after a cancel it is 1, so a flag that is still 5 shows
    // that neither happened. In the same way "earlier" shows that the stored password was left
    // alone.
    void SetUp() override {
        scripted.messageFallback = 1;
        pv::gOptions.safeEmptyPassword = "0";
        pv::gDVPassword = "earlier";
        pv::gPassCancelled = 5;
    }
    // The options are global and outlive the fixture, so a test that allowed empty passwords must
    // not pass that on to the next one.
    void TearDown() override { pv::gOptions.safeEmptyPassword = "0"; }

    // Gives null when the control is not a line edit, and callers use the result unchecked, so the
    // name must be that of an entry.
    QLineEdit* edit(const char* name) { return qobject_cast<QLineEdit*>(dialog.control(name)); }

    // Declared before the dialog, so it is in place when the dialog is built and is destroyed
    // after it.
    ScriptedAnswers scripted;
    Tform_editpass dialog;
};

struct RuleCase {
    const char* name;
    int mode;
    const char* first;
    const char* second;
    bool emptyAllowed;
    // An accepted empty password is "", which is not std::nullopt: it still takes the accepting
    // branch of the test.
    std::optional<const char*> accepted;  // the stored password, or refused
    const char* refusal;                  // the refusal text when refused; "" for any
};

class EditpassRules : public EditpassFixture, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(EditpassRules, AcceptsOrRefusesOk) {
    const RuleCase c = GetParam();
    if (c.emptyAllowed) pv::gOptions.safeEmptyPassword = "1";
    dialog.setup(c.mode, QStringLiteral("title"));
    dialog.show();
    wstest::type(edit("Edit1"), QString::fromUtf8(c.first));
    // Single mode hides the second entry, so the table's second text goes unused there.
    if (c.mode == pv::kPasswordTwice) wstest::type(edit("Edit2"), QString::fromUtf8(c.second));
    wstest::hover(dialog.control("Image_b1"));
    wstest::click(dialog.control("Image_b2"));

    if (c.accepted) {
        EXPECT_TRUE(scripted.questions.empty());
        ASSERT_TRUE(dialog.accepted().has_value());
        EXPECT_EQ(dialog.accepted()->toStdString(), *c.accepted);
        EXPECT_EQ(pv::gDVPassword, "earlier");  // the container's session sets it
        EXPECT_EQ(pv::gPassCancelled, 0);
        EXPECT_FALSE(dialog.isVisible());
    } else {
        ASSERT_EQ(scripted.questions.size(), 1u);
        EXPECT_EQ(scripted.questions[0].number, pv::kMessError);
        EXPECT_EQ(scripted.questions[0].caption, QStringLiteral("请注意"));
        // Looks at the first character: "" skips the exact comparison, but the message must still
        // not be empty.
        if (*c.refusal) {
            EXPECT_EQ(scripted.questions[0].text, QString::fromUtf8(c.refusal));
        }
        EXPECT_FALSE(scripted.questions[0].text.isEmpty());
        EXPECT_FALSE(dialog.accepted().has_value());
        EXPECT_EQ(pv::gDVPassword, "earlier");
        // A refusal is not a cancel: the flag keeps its 5, and the dialog stays open with the
        // focus in the first entry, also when the two entries differ.
        EXPECT_EQ(pv::gPassCancelled, 5);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.focusWidget(), edit("Edit1"));
    }
}

// Blanks at the ends are trimmed before the rules apply. So "abc" with a blank second entry gets
// the text for empty passwords and not the one for a mismatch, while "  ab c " and "ab c" match,
// the inner blank being kept.
INSTANTIATE_TEST_SUITE_P(
    Table, EditpassRules,
    ::testing::Values(
        RuleCase{"TwiceBothEmpty", pv::kPasswordTwice, "", "", false, std::nullopt,
                 "密码不能为空！"},
        RuleCase{"TwiceSecondBlank", pv::kPasswordTwice, "abc", "   ", false, std::nullopt,
                 "密码不能为空！"},
        RuleCase{"TwiceEmptyAllowed", pv::kPasswordTwice, "", "", true, "", ""},
        RuleCase{"TwiceMismatch", pv::kPasswordTwice, "abc", "abd", false, std::nullopt,
                 "两次输入的密码不一致！"},
        RuleCase{"TwiceBlanksAroundAreTrimmed", pv::kPasswordTwice, "  ab c ", "ab c", false,
                 "ab c", ""},
        RuleCase{"OnceBlank", pv::kPasswordOnce, "   ", "", false, std::nullopt, "密码不能为空！"},
        RuleCase{"OnceBlankAllowed", pv::kPasswordOnce, "   ", "", true, "", ""},
        RuleCase{"OnceTrimmed", pv::kPasswordOnce, " secret ", "", false, "secret", ""},
        RuleCase{"OnceUnstorable", pv::kPasswordOnce, "密码密码", "", false, std::nullopt,
                 "Cannot store it"},
        RuleCase{"TwiceUnstorable", pv::kPasswordTwice, "密码密码", "密码密码", false, std::nullopt,
                 "Cannot store it"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditpassFixture, EntriesTakeTenCharactersShownAsStars) {
    dialog.setup(pv::kPasswordTwice, QStringLiteral("title"));
    for (const char* name : {"Edit1", "Edit2"}) {
        // Eleven letters are typed and the k is dropped. text() holds the real characters,
        // displayText() what is drawn.
        QTest::keyClicks(edit(name), QStringLiteral("abcdefghijk"));
        EXPECT_EQ(edit(name)->text(), QStringLiteral("abcdefghij")) << name;
        EXPECT_EQ(edit(name)->displayText(), QString(10, QLatin1Char('*'))) << name;
    }
}

TEST_F(EditpassFixture, EnterInTheFirstEntryMovesToTheSecondWithItsTextSelected) {
    dialog.setup(pv::kPasswordTwice, QStringLiteral("title"));
    dialog.show();
    // The second entry is filled first, so that Enter in the first one has something to select
    // there.
    QTest::keyClicks(edit("Edit2"), QStringLiteral("xy"));
    QTest::keyClicks(edit("Edit1"), QStringLiteral("xy"));
    QTest::keyClick(edit("Edit1"), Qt::Key_Return);
    EXPECT_EQ(dialog.focusWidget(), edit("Edit2"));
    EXPECT_EQ(edit("Edit2")->selectedText(), QStringLiteral("xy"));
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(edit("Edit2"), Qt::Key_Return);
    EXPECT_EQ(dialog.accepted(), QStringLiteral("xy"));
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(EditpassFixture, EnterInASingleEntryAcceptsAtOnce) {
    dialog.setup(pv::kPasswordOnce, QStringLiteral("title"));
    dialog.show();
    QTest::keyClicks(edit("Edit1"), QStringLiteral("pw"));
    // Qt reports the keypad's Enter as Key_Enter and the main one as Key_Return; the other tests
    // send Key_Return, so both are covered.
    QTest::keyClick(edit("Edit1"), Qt::Key_Enter);
    EXPECT_EQ(dialog.accepted(), QStringLiteral("pw"));
    EXPECT_EQ(pv::gPassCancelled, 0);
}

TEST_F(EditpassFixture, EnterInABlankFirstEntryDoesNothingEvenWhenEmptyIsAllowed) {
    pv::gOptions.safeEmptyPassword = "1";
    dialog.setup(pv::kPasswordOnce, QStringLiteral("title"));
    dialog.show();
    QTest::keyClicks(edit("Edit1"), QStringLiteral("  "));
    // OK accepts the same blank entry under this option (OnceBlankAllowed), so Enter has a
    // stricter condition of its own and passes over the blank without a message.
    QTest::keyClick(edit("Edit1"), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(scripted.questions.empty());
    EXPECT_FALSE(dialog.accepted().has_value());
}

TEST_F(EditpassFixture, SecondEntryIsHiddenInSingleMode) {
    dialog.setup(pv::kPasswordOnce, QStringLiteral("title"));
    // isHidden() tells whether the widget itself was hidden, so the dialog need not be shown;
    // isVisible() would be false for both entries here. The second setup checks that a dialog can
    // go back to two entries.
    EXPECT_TRUE(edit("Edit2")->isHidden());
    EXPECT_TRUE(dialog.control("Label2")->isHidden());
    dialog.setup(pv::kPasswordTwice, QStringLiteral("title"));
    EXPECT_FALSE(edit("Edit2")->isHidden());
}

TEST(EditPassword, TakesTheAnswerFromTheSeam) {
    ScriptedAnswers scripted;
    pv::gDVPassword = "old";
    // Used up in order: the first call gets "new", the second std::nullopt, which counts as a
    // cancel.
    scripted.passwords = {QStringLiteral("new"), std::nullopt};
    EXPECT_EQ(pv::editPassword(pv::kPasswordTwice, QStringLiteral("输入密码")), "new");
    EXPECT_EQ(pv::gPassCancelled, 0);
    EXPECT_EQ(pv::editPassword(pv::kPasswordOnce, QStringLiteral("密码确认")), std::nullopt);
    EXPECT_EQ(pv::gPassCancelled, 1);
    EXPECT_EQ(pv::gDVPassword, "old");  // the container's session sets it
    ASSERT_EQ(scripted.questions.size(), 2u);
    // For a password request the recorded number is the mode, where a message records its kind,
    // such as kMessError.
    EXPECT_EQ(scripted.questions[0].number, pv::kPasswordTwice);
    EXPECT_EQ(scripted.questions[1].caption, QStringLiteral("密码确认"));
}

TEST(EditPassword, RealDialogShowsTheTrimmedCaptionAndStoresTheTypedPassword) {
    pv::gDVPassword = "old";
    QString caption;
    // Must be registered before editPassword is called, because that call returns only once the
    // dialog is closed, and the Return key sent in here closes it.
    wstest::onModal([&](QWidget* modal) {
        caption = modal->findChild<QLabel*>(QStringLiteral("L_caption"))->text();
        auto* first = modal->findChild<QLineEdit*>(QStringLiteral("Edit1"));
        QTest::keyClicks(first, QStringLiteral(" pw "));
        QTest::keyClick(first, Qt::Key_Return);
    });
    EXPECT_EQ(pv::editPassword(pv::kPasswordOnce, QStringLiteral("  密码确认  ")), "pw");
    EXPECT_EQ(caption, QStringLiteral("密码确认"));
    EXPECT_EQ(pv::gPassCancelled, 0);
}

}  // namespace

namespace {

struct RefusalTextCase {
    const char* name;
    const char* first;
    const char* second;
    const char* key;
    const char* text;
};

class EditpassRefusalTexts : public EditpassFixture,
                             public ::testing::WithParamInterface<RefusalTextCase> {
protected:
    // The keys sit in the settings file, which outlasts the test, so they are blanked for the
    // tests that follow. An overridden TearDown does not run the base one by itself; it is called
    // to reset the option.
    void TearDown() override {
        for (const char* key : {"form_editpass_mess_caption", "form_editpass_mess_empty",
                                "form_editpass_mess_mismatch"}) {
            pv::writeIni(pv::settingsPath(), "interface", key, "");
        }
        EditpassFixture::TearDown();
    }
};

TEST_P(EditpassRefusalTexts, TakeTheInterfaceLanguagesTextsWhenTheKeysAreThere) {
    const RefusalTextCase c = GetParam();
    // Both texts are written before setup, so they are there at whatever point the dialog reads
    // them.
    pv::writeIni(pv::settingsPath(), "interface", "form_editpass_mess_caption", "Please note");
    pv::writeIni(pv::settingsPath(), "interface", c.key, c.text);
    dialog.setup(pv::kPasswordTwice, QStringLiteral("title"));
    dialog.show();
    wstest::type(edit("Edit1"), QString::fromUtf8(c.first));
    wstest::type(edit("Edit2"), QString::fromUtf8(c.second));
    wstest::click(dialog.control("Label_b"));
    ASSERT_EQ(scripted.questions.size(), 1u);
    EXPECT_EQ(scripted.questions[0].caption, QStringLiteral("Please note"));
    EXPECT_EQ(scripted.questions[0].text, QString::fromUtf8(c.text));
}

// The "Empty" case relies on SetUp having turned empty passwords off; with them allowed there
// would be no message to compare.
INSTANTIATE_TEST_SUITE_P(
    Table, EditpassRefusalTexts,
    ::testing::Values(RefusalTextCase{"Empty", "", "", "form_editpass_mess_empty", "Empty!"},
                      RefusalTextCase{"Mismatch", "abc", "abd", "form_editpass_mess_mismatch",
                                      "They differ."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
