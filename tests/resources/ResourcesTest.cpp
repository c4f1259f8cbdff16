/*
 * Checks the resources compiled into the test binary, reading them through Qt's ":/" paths. One
 * test loads the translation catalogue and queries it directly, for texts that have an entry and
 * texts that don't. The other decodes both variants of every listed toolbar-style icon.
 */
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {
struct Translated {
    const char* context;
    const char* source;
    const char* translation;
};
} // namespace

TEST(Resources, TranslationIsEmbeddedAndPerContext)
{
    QTranslator t;
    // Fatal on failure: with nothing loaded, every lookup returns empty and the two isEmpty()
    // checks below would pass for the wrong reason.
    ASSERT_TRUE(t.load(QStringLiteral(":/cn.qm")));
    // "cn" appears under two contexts with different results, so a lookup that ignored context
    // would fail. Sources are exact keys, down to tabs and double spaces.
    const Translated cases[] = {
        {"QObject", "cn", "公司中文名"},
        {"SearchExhDlg", "cn", "公司名称"},
        {"morva", "the dwg has changed, is saved?", "图纸已被修改，是否保存？"},
        {"QObject", "please select [d\tdelete old/c\tcopy]", "请选择：[d        删除旧图形/c        保留旧图形]"},
        {"QObject", "LEGEND\nLEGEND", "图例\nLEGEND"},
        {"LayerManagerDlg", "can not del layer when the layer own entitis or locked or frozen!",
         "以下情况，图层不允许删除：\n        \n        图层中有图形\n        图层被锁定\n        图层被冻结"},
        {"QObject", "found the  intersect exh", "发现重叠的展位："},
    };
    for (const Translated& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(t.translate(c.context, c.source), QString::fromUtf8(c.translation));
    }
    // Texts without an entry stay as written.
    EXPECT_TRUE(t.translate("QObject", "template-%1.dwg").isEmpty());
    // A direct QTranslator lookup returns a null string on a miss; falling back to the source text
    // is QCoreApplication::translate's job.
    EXPECT_TRUE(t.translate("morvaClass", "morva").isEmpty());
}

TEST(Resources, IconsAreEmbeddedInBothColourings)
{
    const char* names[] = {"zhixian",        "yuan",          "xuanzhuan",   "hebingzhanwei", "jingxiang",
                           "shanchuzhanwei", "sousuozhanwei", "chexiao",     "juxing",        "chongpaizhanweihao",
                           "huifu",          "duobianxing",   "yidong",      "xiugaifenqu",   "huizhifenqu",
                           "wenzi",          "dangehuizhi",   "duoxianduan", "buzhuo"};
    for (const char* n : names)
        for (int v : {1, 2}) {
            // "zhixian" with v = 1 gives ":/images/zhixian-1.png".
            QString path = QStringLiteral(":/images/%1-%2.png").arg(QLatin1String(n)).arg(v);
            SCOPED_TRACE(path.toStdString());
            QImage img(path);
            EXPECT_FALSE(img.isNull());
            EXPECT_EQ(img.size(), QSize(32, 32));
        }
}
