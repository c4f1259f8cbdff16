#pragma once

// The real main window under the test display, with a private support folder per test,
// and helpers that answer the window's message boxes and file dialogs as a user would.

#include "app/CommandRegistration.h"
#include "app/morva.h"
#include "cad/Error.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Line.h"
#include "cad/dwg/DwgIo.h"
#include "cad/ed/CommandStack.h"
#include "common/AppContext.h"
#include "common/AppPaths.h"
#include "common/JsonVar.h"
#include "common/SysConfig.h"
#include "db/DbDocument.h"
#include "db/DbReactor.h"
#include "db/DbService.h"
#include "view/MvDwgViewCtrl.h"
#include "widgets/GetOptionDlg.h"

#include "support/ScopedTmpfs.h"
#include "support/TestPaths.h"
#include "support/Translation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Texts in test messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace shelltest {

inline DbDocument* document() { return AppContext::instance()->currentDocument(); }
inline cad::db::DatabasePtr database() { return document()->database(); }
inline morva* window() { return morva::instance(); }

inline void settle(int ms = 0)
{
    QApplication::processEvents();
    if (ms > 0)
        QTest::qWait(ms);
    QApplication::processEvents();
}

// A sample drawing copied to a file of the test's own (the samples stay read-only).
inline QString copySample(const QString& relative, const QString& targetName)
{
    const QString target = testpaths::tempDir() + QLatin1Char('/') + targetName;
    QFile::copy(testpaths::samplesDir() + QLatin1Char('/') + relative, target);
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    return target;
}

// True when DWG files can be written (the writer may not be there yet).
inline bool dwgWriterAvailable()
{
    try {
        const cad::db::DatabasePtr db = cad::db::Database::create(true, cad::db::kMetric);
        cad::dwg::writeDwgFile(db.get(), testpaths::tempDir() + QStringLiteral("/probe.dwg"));
        return true;
    } catch (const cad::Error& e) {
        return e.code() != cad::ErrorCode::NotImplemented;
    }
}

inline cad::db::ObjectId addLine(const cad::db::DatabasePtr& db, double x = 0)
{
    auto ms = db->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForWrite);
    auto line = cad::db::Line::createObject();
    line->setStartPoint(cad::ge::Point3d(x, 0, 0));
    line->setEndPoint(cad::ge::Point3d(x + 10, 0, 0));
    return ms->appendEntity(line);
}

// The objects become the view's selection, as picks would make them, and its watchers are told.
inline void selectObjects(const cad::db::ObjectIdArray& ids)
{
    EditorObject& editor = window()->view()->editor();
    cad::ed::SelectionSetPtr set = cad::ed::SelectionSet::create(database());
    for (const cad::db::ObjectId& id : ids)
        set->append(id);
    editor.setWorkingSelectionSet(set);
    editor.selectionChanged();
}

// Changes the drawing as a command would: in an undo record of its own.
inline cad::db::ObjectId changeDrawing(double x = 0)
{
    database()->startUndoRecord();
    return addLine(database(), x);
}


// What a message box showed, and the button that was clicked.
// The rows of the option picker that run() shows; the picker is then cancelled.
inline QStringList pickerRows(const std::function<void()>& run)
{
    QStringList shown;
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [&shown, timer] {
        auto* dialog = qobject_cast<GetOptionDlg*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        for (int i = 0; i < dialog->model()->rowCount(); ++i)
            shown << dialog->model()->item(i)->text();
        dialog->reject();
    });
    timer->start();
    run();
    return shown;
}

struct BoxSeen {
    int count = 0;
    QString title;
    QString text;
    QString informative;
};

// Answers the modal dialogs that open while the test waits: each answer is used once, in
// order. A message box is answered by clicking the button with the given text; a file
// dialog by choosing the given path (an empty path cancels it).
class DialogAnswers {
public:
    DialogAnswers()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    void button(const QString& text) { m_answers.push_back({true, text}); }
    // Each message box is answered once it has been open that long (timers run meanwhile).
    void answerAfter(int ms) { m_delayMs = ms; }
    void file(const QString& path) { m_answers.push_back({false, path}); }
    bool allUsed() const { return m_next >= m_answers.size(); }
    const QList<BoxSeen>& boxes() const { return m_boxes; }
    int fileDialogs() const { return m_fileDialogs; }
    QString lastFileCaption() const { return m_fileCaption; }

private:
    struct Answer {
        bool isButton;
        QString value;
    };
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            m_unanswered.invalidate();
            m_stuck.invalidate();
            return;
        }
        if (modal == m_answered) {
            // A dialog that stays open after its answer fails the test instead of hanging it.
            m_unanswered.invalidate();
            if (!m_stuck.isValid())
                m_stuck.start();
            if (m_stuck.elapsed() > 3000) {
                ADD_FAILURE() << "dialog still open after its answer " << modal->metaObject()->className();
                m_stuck.invalidate();
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
            }
            return;
        }
        m_stuck.invalidate();
        if (modal != m_waitingFor) {
            m_waitingFor = modal;
            m_open.start();
        }
        if (qobject_cast<QMessageBox*>(modal) && m_open.elapsed() < m_delayMs)
            return;
        if (m_next >= m_answers.size()) {
            // A dialog the test did not expect: it fails the test instead of hanging it.
            if (!m_unanswered.isValid())
                m_unanswered.start();
            if (m_unanswered.elapsed() > 3000) {
                ADD_FAILURE() << "unexpected dialog " << modal->metaObject()->className() << " "
                              << modal->windowTitle().toStdString();
                m_answered = modal;
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
            }
            return;
        }
        const Answer& a = m_answers.at(m_next);
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (!a.isButton)
                return;
            m_boxes.append({1, box->windowTitle(), box->text(), box->informativeText()});
            for (QAbstractButton* b : box->buttons())
                if (b->text() == a.value) {
                    ++m_next;
                    m_answered = modal;
                    b->click();
                    return;
                }
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            if (a.isButton)
                return;
            ++m_next;
            ++m_fileDialogs;
            m_fileCaption = dialog->windowTitle();
            m_answered = modal;
            if (a.value.isEmpty()) {
                dialog->reject();
            } else {
                dialog->selectFile(a.value);
                static_cast<QDialog*>(dialog)->accept();
            }
        }
    }
    QTimer m_timer;
    QList<Answer> m_answers;
    qsizetype m_next = 0;
    QList<BoxSeen> m_boxes;
    int m_fileDialogs = 0;
    QString m_fileCaption;
    QPointer<QWidget> m_answered;
    QElapsedTimer m_unanswered;
    QElapsedTimer m_stuck;
    int m_delayMs = 0;
    QPointer<QWidget> m_waitingFor;
    QElapsedTimer m_open;
};

// Counts the saves the document attempts (its reactors are told before every write).
class SaveSpy : public DbReactor {
public:
    void beforeSave() override { ++saves; }
    int saves = 0;
};

// The window for every test of the executable, built once (it lives until the process
// ends), the embedded translation installed; a private support folder per test.
class ShellTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testtranslation::installChinese();
        DbService::setCommandRegistration(registerDrawingCommands, registerExhibitionCommands);
        DbService::instance();
        if (!window()->isVisible()) {
            window()->resize(1200, 900);
            window()->show();
            (void)QTest::qWaitForWindowExposed(window());
        }
    }

    void SetUp() override
    {
        support = testpaths::tempDir();
        QDir(support).mkpath(QStringLiteral("config"));
        QFile::copy(testpaths::sourceDir() + QStringLiteral("/support/acad.lin"),
                    support + QStringLiteral("/acad.lin"));
        QFile::copy(testpaths::sourceDir() + QStringLiteral("/support/config/style.xml"),
                    support + QStringLiteral("/config/style.xml"));
        QFile::copy(testpaths::samplesDir() + QStringLiteral("/2018/Line.dwg"),
                    support + QStringLiteral("/template.dwg"));
        overrideSupportDir(support);
        writeSettings(R"({"autosave": "0", "savetime": "5"})");
        static SaveSpy* saveSpy = nullptr;
        if (!saveSpy) {
            saveSpy = new SaveSpy;
            document()->addReactor(saveSpy);
        }
        spy = saveSpy;
        spy->saves = 0;
    }

    void TearDown() override
    {
        // Nothing of this test asks questions in the next one.
        if (const cad::db::DatabasePtr db = database())
            db->setSaved();
        window()->view()->unselect();
        window()->autosaveTimer()->stop();
        overrideSupportDir(QString());
    }

    void writeSettings(const char* json)
    {
        QFile f(sysConfigPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(json);
    }
    QStringList recentFiles() const
    {
        jsx::jsonVar list;
        list.parse(getSysConfig(QStringLiteral("lastOpen"), QString()).toStdString());
        QStringList paths;
        for (int i = 0; i < list.size(); ++i)
            paths << list.at(i).toQString();
        return paths;
    }
    static QString title() { return window()->windowTitle(); }
    static void checkModify() { QMetaObject::invokeMethod(window(), "onCheckModify"); }
    static void autosaveNow() { QMetaObject::invokeMethod(window(), "timeout"); }
    // A drawing of the test's own, open in the window.
    QString openSample(const QString& name = QStringLiteral("plan.dwg"),
                       const QString& sample = QStringLiteral("examples/example_2018.dwg"))
    {
        const QString path = copySample(sample, name);
        EXPECT_TRUE(window()->open(path));
        return path;
    }

    QString support;
    SaveSpy* spy = nullptr; // owned by the document
};

} // namespace shelltest
