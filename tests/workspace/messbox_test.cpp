// The message box: buttons and icon per style, answers per button, close by the
// system, and the picture buttons' hover and press behaviour.

#include "scripted_answers.h"
#include "workspace/form_messbox.h"
#include "workspace/globals.h"
#include "workspace_env.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct StyleCase {
    int style;
    bool question;      // Yes and No shown, OK hidden
    const char* icon;   // the one icon shown
    const char* press;  // the control clicked (a hover picture is hovered into view first)
    int result;
    int messResult;
};

class MessboxStyles : public ::testing::TestWithParam<StyleCase> {};

bool shown(Tform_messbox* box, const char* name) {
    return !box->control(name)->isHidden();
}

void pressControl(Tform_messbox* box, const std::string& name) {
    // A hover picture is reached by moving over its normal picture first.
    if (name == "Image_b2" || name == "Image_b4" || name == "Image_b6") {
        const std::string normal = "Image_b" + std::to_string(name.back() - '0' - 1);
        wstest::hover(box->control(normal.c_str()));
        ASSERT_TRUE(shown(box, name.c_str())) << name;
    }
    wstest::click(box->control(name.c_str()));
}

TEST_P(MessboxStyles, ShowsItsButtonsAndIconAndAnswersByTheButtonPressed) {
    const StyleCase c = GetParam();
    pv::gMessResult = 0;
    bool checked = false;
    wstest::onModal([&](QWidget* modal) {
        auto* box = qobject_cast<Tform_messbox*>(modal);
        ASSERT_NE(box, nullptr);
        for (const char* name : {"Image_b1", "Label_b", "Image_b3", "Label_b1"}) {
            EXPECT_EQ(shown(box, name), c.question) << name;
        }
        for (const char* name : {"Image_b5", "Label_b2"}) {
            EXPECT_EQ(shown(box, name), !c.question) << name;
        }
        for (const char* name : {"Image_b2", "Image_b4", "Image_b6"}) {
            EXPECT_FALSE(shown(box, name)) << name << " is hidden until hovered";
        }
        for (const char* icon : {"Image3", "Image5", "Image6"}) {
            EXPECT_EQ(shown(box, icon), std::string(icon) == c.icon) << icon;
        }
        checked = true;
        pressControl(box, c.press);
    });
    const int result =
        pv::messbox(nullptr, QStringLiteral("text"), QStringLiteral("title"), c.style);
    EXPECT_TRUE(checked);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(pv::gMessResult, c.messResult);
}

INSTANTIATE_TEST_SUITE_P(Table, MessboxStyles,
                         ::testing::Values(StyleCase{16, false, "Image6", "Image_b6", 1, 3},
                                           StyleCase{16, false, "Image6", "Image6", 1, 3},
                                           StyleCase{16, false, "Image6", "Image4", 7, 2},
                                           StyleCase{64, false, "Image3", "Label_b2", 1, 3},
                                           StyleCase{64, false, "Image3", "Image4", 7, 2},
                                           StyleCase{48, false, "Image3", "Image_b6", 1, 3},
                                           StyleCase{292, true, "Image5", "Image_b2", 6, 1},
                                           StyleCase{292, true, "Image5", "Label_b1", 7, 2},
                                           StyleCase{292, true, "Image5", "Image4", 7, 2},
                                           StyleCase{36, true, "Image5", "Label_b", 6, 1},
                                           StyleCase{36, true, "Image5", "Image_b4", 7, 2}),
                         [](const auto& info) {
                             return "Style" + std::to_string(info.param.style) + "_" +
                                    info.param.press;
                         });

TEST(Messbox, PutsTrimmedTitleAndTextAndButtonTextsFromKeys) {
    Tform_messbox box;
    box.setup(QStringLiteral("  the text \n"), QStringLiteral("  the title  "), 292);
    auto text = [&](const char* name) { return qobject_cast<QLabel*>(box.control(name))->text(); };
    EXPECT_EQ(text("L_caption"), QStringLiteral("the title"));
    EXPECT_EQ(text("Label1"), QStringLiteral("the text"));
    EXPECT_EQ(text("Label_b"), QStringLiteral("Yes"));
    EXPECT_EQ(text("Label_b1"), QStringLiteral("No"));
    EXPECT_EQ(text("Label_b2"), QStringLiteral("Fine"));
}

TEST(Messbox, SizeIsTheBackgroundAndFivePixels) {
    Tform_messbox box;
    const QSize background = box.control("Image1")->size();
    EXPECT_EQ(box.size(), background + QSize(5, 5));
    EXPECT_TRUE(box.windowFlags().testFlag(Qt::FramelessWindowHint));
}

struct SystemCloseCase {
    int style;
    bool byEscape;
    int result;
};

class MessboxSystemClose : public ::testing::TestWithParam<SystemCloseCase> {};

TEST_P(MessboxSystemClose, AnswersNoForAQuestionAndOkOtherwise) {
    const SystemCloseCase c = GetParam();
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
                         ::testing::Values(SystemCloseCase{292, false, 7},
                                           SystemCloseCase{36, true, 7},
                                           SystemCloseCase{16, false, 1},
                                           SystemCloseCase{64, true, 1}),
                         [](const auto& info) {
                             return "Style" + std::to_string(info.param.style) +
                                    (info.param.byEscape ? "_Escape" : "_Close");
                         });

TEST(MessboxButtons, HoverSwapsThePicturesOfOnePairAndResetsTheOthers) {
    Tform_messbox box;
    box.setup(QStringLiteral("text"), QStringLiteral("title"), 292);
    box.show();
    auto shownSet = [&] {
        std::string out;
        for (const char* name :
             {"Image_b1", "Image_b2", "Image_b3", "Image_b4", "Image_b5", "Image_b6"}) {
            out += shown(&box, name) ? '1' : '0';
        }
        return out;
    };
    EXPECT_EQ(shownSet(), "101000");
    wstest::hover(box.control("Image_b1"));
    EXPECT_EQ(shownSet(), "011000");
    wstest::hover(box.control("Image_b3"));
    EXPECT_EQ(shownSet(), "100100");
    wstest::hover(box.control("Image1"));
    EXPECT_EQ(shownSet(), "101000") << "the hidden OK pair stays hidden";
}

TEST(MessboxButtons, PressShiftsPictureAndCaptionUntilReleasedAndReleaseOutsideDoesNothing) {
    Tform_messbox box;
    box.setup(QStringLiteral("text"), QStringLiteral("title"), 292);
    box.show();
    QWidget* picture = box.control("Image_b2");
    QWidget* caption = box.control("Label_b");
    wstest::hover(box.control("Image_b1"));
    const QPoint picturePos = picture->pos();
    const QPoint captionPos = caption->pos();

    QTest::mousePress(caption, Qt::LeftButton);
    EXPECT_EQ(picture->pos(), picturePos + QPoint(2, 2));
    EXPECT_EQ(caption->pos(), captionPos + QPoint(2, 2));
    QTest::mouseRelease(caption, Qt::LeftButton, Qt::NoModifier, QPoint(-30, -30));
    EXPECT_EQ(picture->pos(), picturePos);
    EXPECT_EQ(caption->pos(), captionPos);
    EXPECT_TRUE(box.isVisible()) << "a release outside is no click";

    wstest::click(picture);
    EXPECT_EQ(picture->pos(), picturePos);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.answer(), Tform_messbox::kYes);
}

TEST(MessboxSeam, ScriptedAnswersAnswerWithoutAWindow) {
    ScriptedAnswers scripted;
    scripted.messages = {6, 7};
    EXPECT_EQ(pv::messbox(nullptr, QStringLiteral("Delete?"), QStringLiteral("Check"), 292), 6);
    EXPECT_EQ(pv::gMessResult, 1);
    EXPECT_EQ(pv::messbox(nullptr, QStringLiteral("Again?"), QStringLiteral("Check"), 36), 7);
    EXPECT_EQ(pv::gMessResult, 2);
    ASSERT_EQ(scripted.questions.size(), 2u);
    EXPECT_EQ(scripted.questions[0].text, QStringLiteral("Delete?"));
    EXPECT_EQ(scripted.questions[0].caption, QStringLiteral("Check"));
    EXPECT_EQ(scripted.questions[0].number, 292);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        EXPECT_EQ(qobject_cast<Tform_messbox*>(w), nullptr) << "no box was created";
    }
}

}  // namespace
