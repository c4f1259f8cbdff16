// Qt's own dialogs and buttons speak Chinese once Qt's translations are installed.

#include "app/QtTranslations.h"

#include "support/TestPaths.h"
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTranslator>
#include <gtest/gtest.h>
#include <memory>

TEST(QtTranslations, MessageBoxesAndFileDialogsSpeakChinese)
{
    // Uninstalled at the end: the other tests answer Qt's buttons by their English texts.
    std::unique_ptr<QTranslator> translator(installQtTranslations());
    // A null result ends the test here; the checks below would otherwise fail one by one on
    // English texts.
    ASSERT_TRUE(translator);
    // as at start: the program's catalogue too, which adds what Qt's lacks
    QTranslator catalogue;
    ASSERT_TRUE(catalogue.load(QStringLiteral(":/cn.qm")));
    // Qt asks translators in reverse order of installation, so this catalogue is tried before Qt's
    // own translations.
    QCoreApplication::installTranslator(&catalogue);

    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));

    QDialogButtonBox buttons(QDialogButtonBox::Save | QDialogButtonBox::Open);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Save)->text(), QStringLiteral("保存"));

    QFileDialog dialog;
    // Qt's own dialog is built of widgets, so its labels can be found as QLabel children; a native
    // one would offer none to read.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList labels;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.join(QLatin1Char('|')).contains(QStringLiteral("文件名")))
        << labels.join(QLatin1Char('|')).toStdString();

    // the file list's types and dates
    QFileSystemModel files;
    const QString dir = testpaths::tempDir();
    QDir(dir).mkpath(QStringLiteral("sub"));
    const QModelIndex root = files.setRootPath(dir);
    // The model reads the folder in a thread of its own and adds the rows later, so the event loop
    // must run until the single entry, "sub", has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return files.rowCount(root) == 1; }));
    EXPECT_EQ(files.data(files.index(0, 2, root)).toString(), QStringLiteral("文件夹"));
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);

    QCoreApplication::removeTranslator(&catalogue);
    translator.reset();
    QMessageBox english;
    english.setStandardButtons(QMessageBox::Ok);
    EXPECT_EQ(english.button(QMessageBox::Ok)->text(), QStringLiteral("OK"));
}

// Run by the next test in a process of its own, started as the program starts.
TEST(QtTranslations, DISABLED_FileListDatesInChinese)
{
    QFileSystemModel files;
    const QString dir = testpaths::tempDir();
    QDir(dir).mkpath(QStringLiteral("sub"));
    const QModelIndex root = files.setRootPath(dir);
    ASSERT_TRUE(QTest::qWaitFor([&] { return files.rowCount(root) == 1; }));
    // Column 3 is the modification date. The folder was made a moment ago, so in 2031, for
    // example, the text must start with "2031/".
    const QString date = files.data(files.index(0, 3, root)).toString();
    EXPECT_TRUE(date.startsWith(QString::number(QDate::currentDate().year()) + QLatin1Char('/'))) << date.toStdString();
}

TEST(QtTranslations, FileListDatesFollowTheChineseLocale)
{
    // LC_ALL outranks the other locale variables, so it is kept aside and unset before the child
    // inherits this environment.
    const QByteArray all = qgetenv("LC_ALL");
    qunsetenv("LC_ALL");
    useChineseDates();
    QProcess child;
    // The child is this same test program, told to run just the disabled test above, which a
    // normal run skips.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=QtTranslations.DISABLED_FileListDatesInChinese")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // An exit code of 0 is not enough: a filter that matches no test also gives 0, for example
    // after the disabled test is renamed.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    if (!all.isEmpty())
        qputenv("LC_ALL", all);
}
