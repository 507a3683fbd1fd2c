// The message box: buttons and icon per style, answers per button, close by the
// system, and the picture buttons' hover and press behaviour.

#include "scripted_answers.h"
#include "workspace/form_messbox.h"
#include "workspace/globals.h"
#include "workspace_env.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// One row of the table: a style, what the box then shows, one click and the two results of that
// click.
struct StyleCase {
    int style;
    bool question;      // Yes and No shown, OK hidden
    const char* icon;   // the one icon shown
    const char* press;  // the control clicked (a hover picture is hovered into view first)
    int result;
    // The value left in pv::gMessResult, a second numbering of the answer: return value 6 goes
    // with 1, 7 with 2 and 1 with 3.
    int messResult;
};

class MessboxStyles : public ::testing::TestWithParam<StyleCase> {};

// Asks for the control's own hidden flag. isVisible would also be false for a control whose window
// is not on screen yet.
bool shown(Tform_messbox* box, const char* name) {
    return !box->control(name)->isHidden();
}

void pressControl(Tform_messbox* box, const std::string& name) {
    // A hover picture is reached by moving over its normal picture first.
    if (name == "Image_b2" || name == "Image_b4" || name == "Image_b6") {
        // The normal picture has the number before its hover picture: "Image_b4" gives 4 - 1 = 3,
        // so "Image_b3" is hovered.
        const std::string normal = "Image_b" + std::to_string(name.back() - '0' - 1);
        wstest::hover(box->control(normal.c_str()));
        ASSERT_TRUE(shown(box, name.c_str())) << name;
    }
    wstest::click(box->control(name.c_str()));
}

TEST_P(MessboxStyles, ShowsItsButtonsAndIconAndAnswersByTheButtonPressed) {
    const StyleCase c = GetParam();
    // Cleared so that a value left by an earlier case cannot satisfy the check at the end.
    pv::gMessResult = 0;
    bool checked = false;
    // messbox does not return until the box is answered, so the checks and the click are handed
    // over before it is called.
    wstest::onModal([&](QWidget* modal) {
        auto* box = qobject_cast<Tform_messbox*>(modal);
        ASSERT_NE(box, nullptr);
        for (const char* name : {"Image_b1", "Label_b", "Image_b3", "Label_b1"}) {
            EXPECT_EQ(shown(box, name), c.question) << name;
        }
        // The OK button is the exact opposite of the Yes and No pair: a style shows one or the
        // other.
        for (const char* name : {"Image_b5", "Label_b2"}) {
            EXPECT_EQ(shown(box, name), !c.question) << name;
        }
        for (const char* name : {"Image_b2", "Image_b4", "Image_b6"}) {
            EXPECT_FALSE(shown(box, name)) << name << " is hidden until hovered";
        }
        for (const char* icon : {"Image3", "Image5", "Image6"}) {
            // The icon name is made a std::string so that the characters are compared and not two
            // pointers.
            EXPECT_EQ(shown(box, icon), std::string(icon) == c.icon) << icon;
        }
        // Set before the click, because the click ends the box. It tells the test body that the
        // callback got past its asserts; without it, a callback that never ran would leave the
        // looks of the box unchecked.
        checked = true;
        pressControl(box, c.press);
    });
    const int result =
        pv::messbox(nullptr, QStringLiteral("text"), QStringLiteral("title"), c.style);
    EXPECT_TRUE(checked);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(pv::gMessResult, c.messResult);
}

// Besides the buttons, two other controls answer. A click on the error icon Image6 counts as OK (1
// and 3), and Image4 gives 7 and 2 even in the styles that show no No button. Style 48 is passed
// as a bare number and shows the same icon as kMessInformation.
INSTANTIATE_TEST_SUITE_P(
    Table, MessboxStyles,
    ::testing::Values(StyleCase{pv::kMessError, false, "Image6", "Image_b6", 1, 3},
                      StyleCase{pv::kMessError, false, "Image6", "Image6", 1, 3},
                      StyleCase{pv::kMessError, false, "Image6", "Image4", 7, 2},
                      StyleCase{pv::kMessInformation, false, "Image3", "Label_b2", 1, 3},
                      StyleCase{pv::kMessInformation, false, "Image3", "Image4", 7, 2},
                      StyleCase{48, false, "Image3", "Image_b6", 1, 3},
                      StyleCase{pv::kMessQuestion, true, "Image5", "Image_b2", 6, 1},
                      StyleCase{pv::kMessQuestion, true, "Image5", "Label_b1", 7, 2},
                      StyleCase{pv::kMessQuestion, true, "Image5", "Image4", 7, 2},
                      StyleCase{pv::kMessQuestionYesFirst, true, "Image5", "Label_b", 6, 1},
                      StyleCase{pv::kMessQuestionYesFirst, true, "Image5", "Image_b4", 7, 2}),
    [](const auto& info) {
        // The names must be unique within the suite, so style and control are joined, as in
        // "Style48_Image_b6". Two rows with the same style and control would clash.
        return "Style" + std::to_string(info.param.style) + "_" + info.param.press;
    });

// setup fills the labels without the box being shown, so their texts can be read straight away.
TEST(Messbox, PutsTrimmedTitleAndTextAndButtonTextsFromKeys) {
    Tform_messbox box;
    box.setup(QStringLiteral("  the text \n"), QStringLiteral("  the title  "), pv::kMessQuestion);
    auto text = [&](const char* name) { return qobject_cast<QLabel*>(box.control(name))->text(); };
    EXPECT_EQ(text("L_caption"), QStringLiteral("the title"));
    EXPECT_EQ(text("Label1"), QStringLiteral("the text"));
    EXPECT_EQ(text("Label_b"), QStringLiteral("Yes"));
    EXPECT_EQ(text("Label_b1"), QStringLiteral("No"));
    // The OK caption is set although a question hides that button; setup does not skip the
    // captions of hidden buttons.
    EXPECT_EQ(text("Label_b2"), QStringLiteral("Fine"));
}

TEST(Messbox, SizeIsTheBackgroundAndFivePixels) {
    Tform_messbox box;
    // Read before any setup call, so the relation between window and background already holds
    // after construction.
    const QSize background = box.control("Image1")->size();
    EXPECT_EQ(box.size(), background + QSize(5, 5));
    EXPECT_TRUE(box.windowFlags().testFlag(Qt::FramelessWindowHint));
}

struct SystemCloseCase {
    int style;
    bool byEscape;
    // The answer when the window is closed without a button: 7 for both question styles, 1 for the
    // others. This differs from a click on Image4, which gives 7 for an error or information box
    // too.
    int result;
};

class MessboxSystemClose : public ::testing::TestWithParam<SystemCloseCase> {};

TEST_P(MessboxSystemClose, AnswersNoForAQuestionAndOkOtherwise) {
    const SystemCloseCase c = GetParam();
    // Both ways of closing go through the window itself and touch none of its controls, so the
    // answer has to come from the style alone.
    wstest::onModal([&](QWidget* modal) {
        if (c.byEscape) {
            QTest::keyClick(modal, Qt::Key_Escape);
        } else {
            modal->close();
        }
    });
    EXPECT_EQ(pv::messbox(nullptr, QStringLiteral("text"), QStringLiteral("title"), c.style),
              c.result);
}

INSTANTIATE_TEST_SUITE_P(Table, MessboxSystemClose,
                         ::testing::Values(SystemCloseCase{pv::kMessQuestion, false, 7},
                                           SystemCloseCase{pv::kMessQuestionYesFirst, true, 7},
                                           SystemCloseCase{pv::kMessError, false, 1},
                                           SystemCloseCase{pv::kMessInformation, true, 1}),
                         [](const auto& info) {
                             // The way of closing is part of the name, as in "_Escape", so a style
                             // could be listed once for each way without a clash.
                             return "Style" + std::to_string(info.param.style) +
                                    (info.param.byEscape ? "_Escape" : "_Close");
                         });

TEST(MessboxButtons, HoverSwapsThePicturesOfOnePairAndResetsTheOthers) {
    Tform_messbox box;
    box.setup(QStringLiteral("text"), QStringLiteral("title"), pv::kMessQuestion);
    box.show();
    // Writes the six pictures as one string, 1 for shown and 0 for hidden, in the order b1 to b6.
    // Characters one and two are the Yes pair, three and four the No pair, five and six the OK
    // pair.
    auto shownSet = [&] {
        std::string out;
        for (const char* name :
             {"Image_b1", "Image_b2", "Image_b3", "Image_b4", "Image_b5", "Image_b6"}) {
            out += shown(&box, name) ? '1' : '0';
        }
        return out;
    };
    // At rest a question shows the normal pictures of Yes and No; the last two zeros are the OK
    // pair, which this style hides.
    EXPECT_EQ(shownSet(), "101000");
    wstest::hover(box.control("Image_b1"));
    // Within the pair the hover picture takes the place of the normal one, "10" becoming "01", so
    // the button never shows both or neither.
    EXPECT_EQ(shownSet(), "011000");
    wstest::hover(box.control("Image_b3"));
    // Moving straight from Yes to No turns the Yes pair back to "10" in the same step, though the
    // pointer did not cross the background.
    EXPECT_EQ(shownSet(), "100100");
    // Image1 is the background. Moving over it resets the pairs, and the reset must not bring up
    // the normal picture of the hidden OK button.
    wstest::hover(box.control("Image1"));
    EXPECT_EQ(shownSet(), "101000") << "the hidden OK pair stays hidden";
}

TEST(MessboxButtons, PressShiftsPictureAndCaptionUntilReleasedAndReleaseOutsideDoesNothing) {
    Tform_messbox box;
    box.setup(QStringLiteral("text"), QStringLiteral("title"), pv::kMessQuestion);
    box.show();
    QWidget* picture = box.control("Image_b2");
    QWidget* caption = box.control("Label_b");
    // The hover picture of Yes is hidden until the pointer is over its normal picture, so this
    // comes before the positions are noted and the button is pressed.
    wstest::hover(box.control("Image_b1"));
    const QPoint picturePos = picture->pos();
    const QPoint captionPos = caption->pos();

    // The press lands on the caption, yet the picture has to move with it: the two act as one
    // button.
    QTest::mousePress(caption, Qt::LeftButton);
    EXPECT_EQ(picture->pos(), picturePos + QPoint(2, 2));
    EXPECT_EQ(caption->pos(), captionPos + QPoint(2, 2));
    // The point is relative to the caption, so (-30, -30) lies above and to the left of it. Both
    // parts go back to their places, but the box gets no answer.
    QTest::mouseRelease(caption, Qt::LeftButton, Qt::NoModifier, QPoint(-30, -30));
    EXPECT_EQ(picture->pos(), picturePos);
    EXPECT_EQ(caption->pos(), captionPos);
    EXPECT_TRUE(box.isVisible()) << "a release outside is no click";

    wstest::click(picture);
    // The shift is undone on a real click too, although the box has closed by then.
    EXPECT_EQ(picture->pos(), picturePos);
    EXPECT_FALSE(box.isVisible());
    // The box object outlives its window here, so the answer can still be read after the close.
    EXPECT_EQ(box.answer(), Tform_messbox::kYes);
}

TEST(MessboxSeam, ScriptedAnswersAnswerWithoutAWindow) {
    // While this object is in place, messbox takes its answers from the list in order, 6 for the
    // first call and 7 for the second, and notes the questions asked.
    ScriptedAnswers scripted;
    scripted.messages = {6, 7};
    EXPECT_EQ(
        pv::messbox(nullptr, QStringLiteral("Delete?"), QStringLiteral("Check"), pv::kMessQuestion),
        6);
    // The scripted path sets the second result as a real box does, 6 giving 1 and 7 giving 2, so
    // code that reads pv::gMessResult can be tested this way too.
    EXPECT_EQ(pv::gMessResult, 1);
    EXPECT_EQ(pv::messbox(nullptr, QStringLiteral("Again?"), QStringLiteral("Check"),
                          pv::kMessQuestionYesFirst),
              7);
    EXPECT_EQ(pv::gMessResult, 2);
    ASSERT_EQ(scripted.questions.size(), 2u);
    EXPECT_EQ(scripted.questions[0].text, QStringLiteral("Delete?"));
    EXPECT_EQ(scripted.questions[0].caption, QStringLiteral("Check"));
    // The number kept with a scripted question is the style that was passed.
    EXPECT_EQ(scripted.questions[0].number, pv::kMessQuestion);
    // The list of top-level widgets includes hidden ones, so a box that was made but not shown
    // would be found as well.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        EXPECT_EQ(qobject_cast<Tform_messbox*>(w), nullptr) << "no box was created";
    }
}

}  // namespace

namespace {

// The keyboard focus belongs to the widget that holds the caption, while control() is asked for
// the label. The parent is therefore the button to compare with.
QWidget* buttonOf(Tform_messbox* box, const char* caption) {
    return box->control(caption)->parentWidget();
}

struct KeyCase {
    const char* name;
    int style;
    const char* firstFocus;  // the caption label of the button focused at first
    // Sent one after another, each to the widget that has the focus at that moment. The last one
    // has to answer the box.
    std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;  // sent to the focused widget
    int result;
};

class MessboxKeyboard : public ::testing::TestWithParam<KeyCase> {};

TEST_P(MessboxKeyboard, FirstFocusFollowsTheStyleAndKeysMoveAndPress) {
    const KeyCase c = GetParam();
    bool checked = false;
    wstest::onModal([&](QWidget* modal) {
        auto* box = qobject_cast<Tform_messbox*>(modal);
        ASSERT_NE(box, nullptr);
        // focusWidget() gives the box's own focus child even if the window system has not made the
        // window active, so the check does not depend on activation.
        EXPECT_EQ(box->focusWidget(), buttonOf(box, c.firstFocus));
        checked = true;
        for (const auto& [key, modifiers] : c.keys) {
            // Asked again for each key, because Tab moves the focus and the next key must go to
            // the new button.
            QWidget* focused = box->focusWidget();
            ASSERT_NE(focused, nullptr);
            QTest::keyClick(focused, static_cast<Qt::Key>(key), modifiers);
            // The box has been answered. Leaving here skips the failure below.
            if (!box->isVisible()) return;
        }
        ADD_FAILURE() << "the keys did not answer the box";
        // Without this close, messbox would go on waiting and the test would hang instead of
        // failing.
        box->close();
    });
    EXPECT_EQ(pv::messbox(nullptr, QStringLiteral("text"), QStringLiteral("title"), c.style),
              c.result);
    EXPECT_TRUE(checked);
}

// The key is stored as an int and the modifiers as the flags type, to match the pair type in
// KeyCase; a bare Qt::NoModifier would give a different pair.
const auto kTab = std::pair{int(Qt::Key_Tab), Qt::KeyboardModifiers(Qt::NoModifier)};
// Shift with Key_Tab moves the focus backwards in a QWidget, just as Key_Backtab does.
const auto kBacktab = std::pair{int(Qt::Key_Tab), Qt::KeyboardModifiers(Qt::ShiftModifier)};
const auto kEnter = std::pair{int(Qt::Key_Return), Qt::KeyboardModifiers(Qt::NoModifier)};
// Key_Enter is the key on the keypad and Key_Return the one on the main keyboard. Both have to
// press the focused button.
const auto kKeypadEnter = std::pair{int(Qt::Key_Enter), Qt::KeyboardModifiers(Qt::KeypadModifier)};
const auto kSpace = std::pair{int(Qt::Key_Space), Qt::KeyboardModifiers(Qt::NoModifier)};
const auto kEscape = std::pair{int(Qt::Key_Escape), Qt::KeyboardModifiers(Qt::NoModifier)};

// A plain question starts on No, so a hasty Enter gives kNo, while the yes-first style starts on
// Yes. In QuestionBackTabToYes, Shift+Tab goes from No to Yes and Space presses it.
// QuestionEscapeIsNo moves to Yes first, to show that Escape ignores the focus.
INSTANTIATE_TEST_SUITE_P(
    Table, MessboxKeyboard,
    ::testing::Values(
        KeyCase{"ErrorEnterIsOk", pv::kMessError, "Label_b2", {kEnter}, Tform_messbox::kOk},
        KeyCase{
            "InformationSpaceIsOk", pv::kMessInformation, "Label_b2", {kSpace}, Tform_messbox::kOk},
        KeyCase{"QuestionEnterIsNo", pv::kMessQuestion, "Label_b1", {kEnter}, Tform_messbox::kNo},
        KeyCase{"QuestionBackTabToYes",
                pv::kMessQuestion,
                "Label_b1",
                {kBacktab, kSpace},
                Tform_messbox::kYes},
        // From No, Tab passes the close box and comes round to Yes.
        KeyCase{"QuestionTabRoundToYes",
                pv::kMessQuestion,
                "Label_b1",
                {kTab, kTab, kKeypadEnter},
                Tform_messbox::kYes},
        KeyCase{"QuestionEscapeIsNo",
                pv::kMessQuestion,
                "Label_b1",
                {kBacktab, kEscape},
                Tform_messbox::kNo},
        KeyCase{"YesFirstQuestionEnterIsYes",
                pv::kMessQuestionYesFirst,
                "Label_b",
                {kEnter},
                Tform_messbox::kYes},
        KeyCase{"YesFirstQuestionTabToNo",
                pv::kMessQuestionYesFirst,
                "Label_b",
                {kTab, kEnter},
                Tform_messbox::kNo}),
    [](const auto& info) { return std::string(info.param.name); });

// The keys of section "interface" of a delivered settings file whose texts are
// shown in message boxes.
std::vector<std::pair<std::string, QString>> deliveredMessages(const char* language) {
    // "en" gives Pagevault.en.ini in the folder that PAGEVAULT_DATA_DIR names at build time.
    QFile file(QStringLiteral(PAGEVAULT_DATA_DIR "/Pagevault.") + language + ".ini");
    // An EXPECT, since the ASSERT macros cannot be used in a function that returns a value. After
    // a failure to open, the list stays empty and the count check fails too.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<std::pair<std::string, QString>> out;
    bool inInterface = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any other section header switches collecting off again, so keys of the same name
            // elsewhere in the file are not taken.
            inInterface = line == QLatin1String("[interface]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines without "=" give -1 and lines with nothing before it give 0; both are passed over.
        if (!inInterface || eq <= 0) continue;
        const QString key = line.left(eq);
        if (!key.contains(QLatin1String("mess"))) continue;
        // The split is at the first "=", so a message may contain more of them: "a=b=c" gives the
        // key "a" and the text "b=c".
        out.emplace_back(key.toStdString(), line.mid(eq + 1));
    }
    // Guards the tests that loop over this list: with an empty one they would pass without
    // checking anything.
    EXPECT_GT(out.size(), 20u) << language;
    return out;
}

// True when text, laid out as the label lays it out, fits the label whole.
bool fitsWhole(const QLabel* label) {
    const QRect area = label->contentsRect();
    const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    // The area has the label's width but a height of 1 << 20, so wrapped text can take all the
    // height it needs and the result can be compared with the real height.
    const QRect needed = label->fontMetrics().boundingRect(
        QRect(area.topLeft(), QSize(area.width(), 1 << 20)), flags, label->text());
    // The width is compared as well, because a long word that cannot be wrapped sticks out
    // sideways while its height still fits.
    return needed.width() <= area.width() && needed.height() <= area.height();
}

void expectFits(Tform_messbox& box, const std::string& what) {
    auto* text = qobject_cast<QLabel*>(box.control("Label1"));
    EXPECT_TRUE(fitsWhole(text)) << what << ": " << text->text().toStdString();
    const QRect inside = box.control("Image1")->geometry();
    EXPECT_TRUE(inside.contains(text->geometry())) << what << " leaves the background";
    EXPECT_TRUE(QRect(QPoint(0, 0), box.size()).contains(inside)) << what;
    // All three buttons are checked whatever the style, so the hidden ones have to be moved along
    // with the layout too.
    for (const char* caption : {"Label_b", "Label_b1", "Label_b2"}) {
        EXPECT_FALSE(buttonOf(&box, caption)->geometry().intersects(text->geometry()))
            << what << ": the text runs under " << caption;
        EXPECT_TRUE(inside.contains(buttonOf(&box, caption)->geometry())) << what;
    }
    EXPECT_TRUE(inside.contains(box.control("Image4")->parentWidget()->geometry())) << what;
}

TEST(MessboxText, EveryDeliveredMessageFitsWholeInBothLanguages) {
    for (const char* language : {"en", "zh"}) {
        for (const auto& [key, message] : deliveredMessages(language)) {
            // One style with the single OK button and one with Yes and No, so the text is tried
            // against both sets of buttons.
            for (const int style : {pv::kMessError, pv::kMessQuestion}) {
                Tform_messbox box;
                box.setup(message, QStringLiteral("title"), style);
                expectFits(box, std::string(language) + " " + key);
            }
        }
    }
}

TEST(MessboxText, AShortTextKeepsTheDesignedSizeAndALongOneGrowsTheBox) {
    Tform_messbox small;
    small.setup(QStringLiteral("Done."), QStringLiteral("title"), pv::kMessInformation);
    // Taken from a text short enough to need no growth; the long texts below are measured against
    // this size.
    const QSize designed = small.size();
    EXPECT_EQ(designed, small.control("Image1")->size() + QSize(5, 5));

    const QString longError = QStringLiteral(
        "Unable to write to /home/someone/Documents/Archive of saved pages/2024 "
        "travel and research collection/containers/Travel notes and recipes.wp: "
        "No space left on device");
    // A slash and 120 letters, 121 characters without a space, so wrapping at words alone could
    // not fit it.
    const QString unbroken = QStringLiteral("/") + QString(120, QLatin1Char('x'));
    for (const QString& text : {longError, longError + QLatin1Char(' ') + longError, unbroken}) {
        Tform_messbox box;
        box.setup(text, QStringLiteral("Error"), pv::kMessError);
        expectFits(box, text.left(40).toStdString());
        // All three texts have to widen the box and not merely make it taller. The five-pixel rule
        // must still hold afterwards, which means the background grows with the window.
        EXPECT_GT(box.width(), designed.width());
        EXPECT_EQ(box.size(), box.control("Image1")->size() + QSize(5, 5));
        auto* shown = qobject_cast<QLabel*>(box.control("Label1"));
        QString plain = shown->text();
        // U+200B is the zero-width space, which lets a line break at places where the text has no
        // space. With those taken out, the label must hold the message unchanged.
        plain.remove(QChar(0x200B));
        EXPECT_EQ(plain, text) << "only break chances are added";
    }
}

TEST(MessboxText, ASecondSetupFitsTheNewTextFromTheDesignedSize) {
    Tform_messbox box;
    // Replacing every "ww" with "w " turns 600 letters into 300 one-letter words, a text that is
    // long but wraps easily.
    box.setup(QString(600, QLatin1Char('w')).replace(QStringLiteral("ww"), QStringLiteral("w ")),
              QStringLiteral("title"), pv::kMessInformation);
    const QSize big = box.size();
    box.setup(QStringLiteral("Short."), QStringLiteral("title"), pv::kMessInformation);
    EXPECT_LT(box.size().height(), big.height());
    // A box that never held the long text is the yardstick: size and button position after the
    // second setup must equal its own, so nothing of the first growth may remain.
    Tform_messbox fresh;
    fresh.setup(QStringLiteral("Short."), QStringLiteral("title"), pv::kMessInformation);
    EXPECT_EQ(box.size(), fresh.size());
    EXPECT_EQ(box.control("Label_b2")->parentWidget()->pos(),
              fresh.control("Label_b2")->parentWidget()->pos());
}

}  // namespace
