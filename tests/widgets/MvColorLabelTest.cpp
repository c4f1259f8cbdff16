/*
 * Checks a colour label by what it really paints and by driving the modal colour dialog its clicks
 * open. Each test shows the label in its own window, reads back the pixel in the middle, and
 * compares it with the stored colour and the count of change signals. Clicks go through a helper
 * that arranges the dialog's answer first and then clicks.
 */
#include "widgets/MvColorLabel.h"

#include <QApplication>
#include <QColorDialog>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace mvcolorlabeltest {

// The label in a window of its own, shown.
struct Swatch {
    Swatch()
    {
        label.resize(40, 20);
        label.show();
        (void)QTest::qWaitForWindowExposed(&label);
    }
    QColor painted()
    {
        const QImage image = label.grab().toImage();
        // The middle is taken from the image's own size, because on a scaled screen the grab can
        // hold more pixels than the label's 40 by 20.
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }
    MvColorLabel label;
};

// Answers the colour dialog that the next release opens: accepts it with the colour, or
// cancels it when the colour is invalid. Returns whether a dialog was seen.
bool releaseAndAnswer(MvColorLabel& label, Qt::MouseButton button, const QColor& answer, QColor* initial = nullptr)
{
    bool seen = false;
    // Armed before the click, since the click returns only once the dialog has closed; the timer
    // fires inside the dialog's own event loop.
    QTimer::singleShot(20, [&] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = true;
        // Read before the answer is set, or it would report the answer instead of the colour the
        // dialog opened with.
        if (initial)
            *initial = dialog->currentColor();
        if (answer.isValid()) {
            dialog->setCurrentColor(answer);
            dialog->accept();
        } else {
            dialog->reject();
        }
    });
    QTest::mouseClick(&label, button, Qt::NoModifier, QPoint(5, 5));
    return seen;
}

} // namespace mvcolorlabeltest

using namespace mvcolorlabeltest;

TEST(MvColorLabel, StartsWhiteAndSetColorPaintsWithoutSignal)
{
    Swatch s;
    EXPECT_EQ(s.label.color(), QColor(Qt::white));
    EXPECT_EQ(s.painted(), QColor(Qt::white));
    QSignalSpy changed(&s.label, &MvColorLabel::bkColorChanged);
    s.label.setColor(Qt::red);
    EXPECT_EQ(s.label.color(), QColor(Qt::red));
    EXPECT_EQ(s.painted(), QColor(Qt::red));
    EXPECT_EQ(changed.count(), 0);
    // A text stays visible over the colour.
    s.label.setText(QStringLiteral("██████"));
    s.label.setStyleSheet(QStringLiteral("color: blue"));
    // The middle pixel now belongs to the text, so blue is expected there although the label's
    // colour is still red.
    EXPECT_EQ(s.painted(), QColor(Qt::blue));
}

TEST(MvColorLabel, AnyButtonOpensTheDialogAndOnlyAChoiceIsAnnounced)
{
    Swatch s;
    s.label.setColor(Qt::green);
    QSignalSpy changed(&s.label, &MvColorLabel::bkColorChanged);
    const struct {
        const char* what;
        Qt::MouseButton button;
        QColor answer; // invalid: cancel
        int announced;
        QColor after;
    } cases[] = {
        {"cancelled", Qt::LeftButton, QColor(), 0, QColor(Qt::green)},
        {"left button", Qt::LeftButton, QColor(Qt::yellow), 1, QColor(Qt::yellow)},
        {"right button", Qt::RightButton, QColor(Qt::magenta), 1, QColor(Qt::magenta)},
        {"the same colour again", Qt::LeftButton, QColor(Qt::magenta), 1, QColor(Qt::magenta)},
    };
    // The rows share one label, so their order matters: the last starts from the magenta the row
    // before it chose, and accepting that same colour still counts as one announcement.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        changed.clear();
        const QColor before = s.label.color();
        QColor initial;
        EXPECT_TRUE(releaseAndAnswer(s.label, c.button, c.answer, &initial));
        EXPECT_EQ(initial, before);
        ASSERT_EQ(changed.count(), c.announced);
        if (c.announced) {
            EXPECT_EQ(changed.at(0).at(0).value<QColor>(), c.after);
        }
        EXPECT_EQ(s.label.color(), c.after);
        EXPECT_EQ(s.painted(), c.after);
    }
}
