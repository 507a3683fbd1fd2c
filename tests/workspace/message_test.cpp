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
            // Paint events go to child widgets as well as to the window, so the parent chain is
            // climbed and an event anywhere inside the window counts once.
            for (QObject* o = watched; o; o = o->parent()) {
                if (qobject_cast<Tform_message*>(o)) {
                    ++paints;
                    break;
                }
            }
        }
        // False lets the event go on to its receiver; the filter only watches.
        return false;
    }
};

TEST(MessageWindow, ModeOneIsPaintedBeforeReturningAndModeTwoReleasesIt) {
    PaintCounter counter;
    // The window does not exist before the call, so the filter is put on the application.
    qApp->installEventFilter(&counter);
    pv::showMessageWindow(QStringLiteral("Saving"), pv::kWaitShow);
    qApp->removeEventFilter(&counter);

    // A QPointer turns null when its object is destroyed, so the null check after the closing call
    // proves deletion, not mere hiding.
    QPointer<Tform_message> window = pv::currentMessageWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->text(), QStringLiteral("Saving"));
    EXPECT_EQ(pv::gMessageText, QStringLiteral("Saving"));
    EXPECT_GT(counter.paints, 0) << "painted before the blocking work starts";

    pv::showMessageWindow(QStringLiteral("ignored"), pv::kWaitClose);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(pv::currentMessageWindow(), nullptr);
    pv::showMessageWindow(QString(), pv::kWaitClose);  // nothing shown: nothing happens
}

TEST(MessageWindow, ASecondModeOneReplacesTheFirstWindow) {
    pv::showMessageWindow(QStringLiteral("first"), pv::kWaitShow);
    QPointer<Tform_message> first = pv::currentMessageWindow();
    pv::showMessageWindow(QStringLiteral("second"), pv::kWaitShow);
    // The first window is already destroyed when the second call returns, not left for a later
    // turn of the event loop.
    EXPECT_EQ(first, nullptr);
    ASSERT_NE(pv::currentMessageWindow(), nullptr);
    EXPECT_EQ(pv::currentMessageWindow()->text(), QStringLiteral("second"));
    pv::showMessageWindow(QString(), pv::kWaitClose);
}

TEST(MessageWindow, ModeZeroShowsTheTextAndClosesItselfWithoutInput) {
    QString seen;
    bool visibleMidway = false;
    // The call below returns only after the window has closed, so this timer must be started
    // first. It looks at the window 300 ms in and copies out what the checks need.
    QTimer::singleShot(300, [&] {
        if (auto* window = qobject_cast<Tform_message*>(QApplication::activeModalWidget())) {
            visibleMidway = window->isVisible();
            seen = window->text();
        }
    });
    pv::showMessageWindow(QStringLiteral("Opening"), pv::kWaitOneSecond);
    EXPECT_TRUE(visibleMidway);
    EXPECT_EQ(seen, QStringLiteral("Opening"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(pv::currentMessageWindow(), nullptr);
}

}  // namespace
