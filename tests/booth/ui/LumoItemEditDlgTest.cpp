#include "booth/BoothTestSupport.h"

#include "booth/ui/LumoItemEditDlg.h"

#include <QPlainTextEdit>
#include <QPushButton>

using namespace boothtest;

namespace lumoitemeditdlgtest {

const QString kKey = QStringLiteral("lumo_we");
const QString kNoText = QStringLiteral("<absent>");

class HallList : public BoothTest {
protected:
    static QString stored() { return doc()->dbDict()->getString(ExhStyleMan::dictName(), kKey, kNoText); }
    static QPlainTextEdit* editor(LumoItemEditDlg& d)
    {
        return d.findChild<QPlainTextEdit*>(QStringLiteral("plainTextEdit"));
    }
    static void press(LumoItemEditDlg& d, const char* button)
    {
        d.findChild<QPushButton*>(QLatin1String(button))->click();
    }
};

} // namespace lumoitemeditdlgtest

using namespace lumoitemeditdlgtest;

TEST_F(HallList, ShowsOneItemALineWithoutATrailingBreak)
{
    DictStringList list(kKey);
    list << QStringLiteral("1号馆") << QStringLiteral("2号馆") << QStringLiteral("3号馆");
    LumoItemEditDlg d(*doc(), &list);
    EXPECT_EQ(editor(d)->toPlainText(), QStringLiteral("1号馆\n2号馆\n3号馆"));
    EXPECT_EQ(editor(d)->document()->blockCount(), 3);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("数据维护"));
    EXPECT_EQ(d.findChild<QPushButton*>(QStringLiteral("pushButton_ok"))->text(), QStringLiteral("保存"));
}

TEST_F(HallList, SaveSplitsAtEveryLineBreakKeepingEmptyAndSpacedItemsAndStoresAtOnce)
{
    const struct {
        const char* text;
        QStringList items;
    } cases[] = {
        {"A馆\n\nB馆", {"A馆", "", "B馆"}},
        {"A馆\nB馆\n", {"A馆", "B馆", ""}},
        {"", {""}},
        {"  A馆 \n\tB", {"  A馆 ", "\tB"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DictStringList list(kKey);
        list << QStringLiteral("old");
        LumoItemEditDlg d(*doc(), &list);
        editor(d)->setPlainText(QString::fromUtf8(c.text));
        press(d, "pushButton_ok");
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(static_cast<const QStringList&>(list), c.items);
        EXPECT_EQ(stored(), QString::fromUtf8(c.text));
        // Read back from the drawing, the list is the same.
        DictStringList again(kKey);
        again.load(doc());
        EXPECT_EQ(static_cast<const QStringList&>(again), c.items);
    }
}

TEST_F(HallList, CancelAfterEditingKeepsListAndDrawing)
{
    DictStringList list(kKey);
    list << QStringLiteral("1号馆") << QStringLiteral("2号馆");
    list.save(doc());
    LumoItemEditDlg d(*doc(), &list);
    editor(d)->setPlainText(QStringLiteral("改了"));
    press(d, "pushButton_cancel");
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(static_cast<const QStringList&>(list), (QStringList{QStringLiteral("1号馆"), QStringLiteral("2号馆")}));
    EXPECT_EQ(stored(), QStringLiteral("1号馆\n2号馆"));
}
