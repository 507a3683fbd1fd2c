// The transient message window in its three modes.

#include "workspace/form_message.h"
#include "workspace/globals.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Counts the paint events that reach a window of the transient message.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            for (QObject* o = watched; o; o = o->parent()) {
                if (qobject_cast<Tform_message*>(o)) {
                    ++paints;
                    break;
                }
            }
        }
        return false;
    }
};

TEST(MessageWindow, ModeOneIsPaintedBeforeReturningAndModeTwoReleasesIt) {
    PaintCounter counter;
    qApp->installEventFilter(&counter);
    pv::showMessageWindow(QStringLiteral("Saving"), 1);
    qApp->removeEventFilter(&counter);

    QPointer<Tform_message> window = pv::currentMessageWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->text(), QStringLiteral("Saving"));
    EXPECT_EQ(pv::gMessageText, QStringLiteral("Saving"));
    EXPECT_GT(counter.paints, 0) << "painted before the blocking work starts";

    pv::showMessageWindow(QStringLiteral("ignored"), 2);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(pv::currentMessageWindow(), nullptr);
    pv::showMessageWindow(QString(), 2);  // nothing shown: nothing happens
}

TEST(MessageWindow, ASecondModeOneReplacesTheFirstWindow) {
    pv::showMessageWindow(QStringLiteral("first"), 1);
    QPointer<Tform_message> first = pv::currentMessageWindow();
    pv::showMessageWindow(QStringLiteral("second"), 1);
    EXPECT_EQ(first, nullptr);
    ASSERT_NE(pv::currentMessageWindow(), nullptr);
    EXPECT_EQ(pv::currentMessageWindow()->text(), QStringLiteral("second"));
    pv::showMessageWindow(QString(), 2);
}

TEST(MessageWindow, ModeZeroShowsTheTextAndClosesItselfWithoutInput) {
    QString seen;
    bool visibleMidway = false;
    QTimer::singleShot(300, [&] {
        if (auto* window = qobject_cast<Tform_message*>(QApplication::activeModalWidget())) {
            visibleMidway = window->isVisible();
            seen = window->text();
        }
    });
    pv::showMessageWindow(QStringLiteral("Opening"), 0);
    EXPECT_TRUE(visibleMidway);
    EXPECT_EQ(seen, QStringLiteral("Opening"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(pv::currentMessageWindow(), nullptr);
}

}  // namespace
