// The bookmark and memo dialog: its texts for each kind, what OK keeps of the
// typed text, and the keyboard alone taking it through. The ways of closing it
// without a change are in tests/workspace/dialog_close_test.cpp.

#include "items/form_markormemo.h"
#include "services/texts.h"
#include "workspace_env.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>
#include <string>

namespace {

// Exercises the trimming function directly and the dialog in two ways: windows built in the test
// and driven through their controls, and the blocking call pv::editMarkOrMemo. Before each dialog
// test, the fixture writes known titles, hints and button texts to the settings file, so labels
// can be compared with fixed words. For the blocking call, a handler must be given to
// wstest::onModal first, because the call returns only once the dialog is closed.
class MarkormemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = pv::settingsPath();
        // Every element must have one type for the loop to deduce its list; std::pair turns each
        // literal, whatever its length, into const char*.
        for (const auto& [key, value] : {
                 std::pair{"form_bookmarkormemo_bookmark", "Bookmark title"},
                 std::pair{"form_bookmarkormemo_bookmarkhint", "Bookmark hint"},
                 std::pair{"form_bookmarkormemo_memo", "Memo title"},
                 std::pair{"form_bookmarkormemo_memohint", "Memo hint"},
                 std::pair{"button_ok", "OK"},
                 std::pair{"button_cancel", "Cancel"},
             }) {
            ASSERT_TRUE(pv::writeIni(path, "interface", key, value).ok()) << key;
        }
    }
    // A missing or differently typed control is recorded as a failure and read as empty text, so
    // the remaining checks still run.
    static QString labelText(const Tform_markormemo& window, const char* name) {
        auto* label = qobject_cast<QLabel*>(window.control(name));
        EXPECT_NE(label, nullptr) << name;
        return label ? label->text() : QString();
    }
    // Null if edit1 is absent or of another type; unlike labelText, this records no failure.
    static QPlainTextEdit* edit(const Tform_markormemo& window) {
        return qobject_cast<QPlainTextEdit*>(window.control("edit1"));
    }
};

// Only the ends are trimmed: in "one\ntwo\r\nthree\n\n\r\n" both inner line ends survive as typed,
// and the whole run after "three" goes.
TEST(NoteText, OkKeepsTheTextWithoutBlanksAndControlCharactersAtItsEnds) {
    const struct {
        const char* name;
        QString typed;
        QString kept;
    } cases[] = {
        {"as typed", QStringLiteral("Rome trip"), QStringLiteral("Rome trip")},
        {"blanks around", QStringLiteral("  Rome trip \t"), QStringLiteral("Rome trip")},
        {"three lines, blank lines after", QStringLiteral("one\ntwo\r\nthree\n\n\r\n"),
         QStringLiteral("one\ntwo\r\nthree")},
        {"blank lines before", QStringLiteral("\n \nnote"), QStringLiteral("note")},
        {"inner blanks and tabs stay", QStringLiteral("a \t b"), QStringLiteral("a \t b")},
        {"control characters", QStringLiteral("\x01\x1bnote\x7f\x08"), QStringLiteral("note")},
        {"ideographic blank", QStringLiteral("\u3000罗马\u3000"), QStringLiteral("罗马")},
        {"paragraph separator", QStringLiteral("note\u2029"), QStringLiteral("note")},
        {"only blanks", QStringLiteral(" \n\t "), QString()},
        {"empty", QString(), QString()},
    };
    for (const auto& c : cases) {
        // QString compares null and empty as equal, so the last two cases accept either.
        EXPECT_EQ(pv::trimNoteText(c.typed), c.kept) << c.name;
    }
}

TEST_F(MarkormemoTest, CaptionAndHintSayWhichTextIsEdited) {
    const struct {
        int which;
        const char* caption;
        const char* hint;
    } cases[] = {{0, "Bookmark title", "Bookmark hint"}, {1, "Memo title", "Memo hint"}};
    for (const auto& c : cases) {
        Tform_markormemo window;
        // Kind 0 is the bookmark, 1 the memo; both get a two-line text, which must arrive with its
        // line break.
        window.setup(QStringLiteral("stored\ntext"), c.which);
        window.show();
        EXPECT_EQ(labelText(window, "L_caption"), QString::fromUtf8(c.caption)) << c.which;
        EXPECT_EQ(labelText(window, "L_hint"), QString::fromUtf8(c.hint)) << c.which;
        EXPECT_EQ(labelText(window, "Label_b"), QStringLiteral("OK"));
        EXPECT_EQ(labelText(window, "Label_b2"), QStringLiteral("Cancel"));
        ASSERT_NE(edit(window), nullptr);
        EXPECT_EQ(edit(window)->toPlainText(), QStringLiteral("stored\ntext"));
        // Asks the window for its own focus child, which does not depend on the window being
        // active.
        EXPECT_EQ(window.focusWidget(), edit(window));
        EXPECT_EQ(window.size(), window.control("Image1")->size() + QSize(5, 5));
    }
}

TEST_F(MarkormemoTest, TheKeyboardAloneTypesAMemoAndPressesOk) {
    bool seen = false;
    wstest::onModal([&](QWidget* modal) {
        auto* window = qobject_cast<Tform_markormemo*>(modal);
        // A failed ASSERT leaves only this handler, not the test; seen then stays false and is
        // checked at the end.
        ASSERT_NE(window, nullptr);
        seen = true;
        QPlainTextEdit* entry = edit(*window);
        if (entry) {
            // Ctrl+A selects "old", so the first typed character replaces it.
            QTest::keyClick(entry, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(entry, QStringLiteral("  first"));
            QTest::keyClick(entry, Qt::Key_Return);
            QTest::keyClicks(entry, QStringLiteral("second"));
            QTest::keyClick(entry, Qt::Key_Return);
            QTest::keyClick(entry, Qt::Key_Return);
            // Tab leaves the entry for OK; Space presses it.
            QTest::keyClick(entry, Qt::Key_Tab);
            QWidget* focused = window->focusWidget();
            // The focus belongs to the widget around the label, not to the label showing the OK
            // text.
            EXPECT_EQ(focused, window->control("Label_b")->parentWidget());
            if (focused) QTest::keyClick(focused, Qt::Key_Space);
        }
        if (window->isVisible()) {
            ADD_FAILURE() << "OK left the dialog open";
            window->close();  // a modal window must not keep the test waiting
        }
    });
    // The keys typed "  first\nsecond\n\n"; the leading blanks and both last line ends are
    // trimmed.
    EXPECT_EQ(pv::editMarkOrMemo(QStringLiteral("old"), 1), QStringLiteral("first\nsecond"));
    EXPECT_TRUE(seen);
}

TEST_F(MarkormemoTest, AnEmptiedTextIsAcceptedAsEmpty) {
    Tform_markormemo window;
    window.setup(QStringLiteral("old mark"), 0);
    window.show();
    QTest::keyClick(edit(window), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit(window), Qt::Key_Delete);
    QTest::keyClicks(edit(window), QStringLiteral("   "));
    wstest::click(window.control("Label_b"));
    // An accepted empty text is a value holding an empty string, distinct from no value; this must
    // hold before the dereference below.
    ASSERT_TRUE(window.accepted().has_value());
    EXPECT_EQ(*window.accepted(), QString());
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MarkormemoTest, OpensCentredOverTheWindowItIsAskedFromAndHandsTheKeyboardBack) {
    QWidget owner;
    owner.setGeometry(300, 200, 800, 600);
    owner.show();
    owner.activateWindow();
    // The call below is given no parent, so the owner must already be the active window for the
    // dialog to belong to it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    QRect seenGeometry;
    QWidget* seenParent = nullptr;
    wstest::onModal([&](QWidget* modal) {
        // Geometry and parent are read while the dialog is still open, since the checks run after
        // the call has returned.
        seenGeometry = modal->frameGeometry();
        seenParent = modal->parentWidget();
        modal->close();
    });
    pv::editMarkOrMemo(QStringLiteral("old"), 1);
    EXPECT_EQ(seenParent, &owner);
    // Over the window, not where the screen begins (how far from the exact
    // centre depends on the frame the platform reports).
    EXPECT_TRUE(owner.geometry().contains(seenGeometry))
        << "dialog at " << seenGeometry.x() << "," << seenGeometry.y();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&owner));
}

}  // namespace
