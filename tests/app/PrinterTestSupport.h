#pragma once
// A real print spooler for the tests: this machine's cupsd run in a folder of its own (its
// own socket, queue and logs, so that it neither needs nor disturbs a system spooler), with
// one virtual PDF printer whose pages land in a known folder. Started on first use, stopped
// when the tests of the process are over. Pages are read back as pictures through poppler.

#include "ShellTestSupport.h"
#include "cad/gs/View.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace printertest {

class CupsPdfSpooler {
public:
    static CupsPdfSpooler& instance()
    {
        static CupsPdfSpooler* spooler = [] {
            auto* s = new CupsPdfSpooler;
            ::testing::AddGlobalTestEnvironment(new Stopper(s));
            s->start();
            return s;
        }();
        return *spooler;
    }

    bool isRunning() const { return m_running; }
    // Why the spooler could not run (empty while it runs).
    const QString& whyNot() const { return m_whyNot; }
    const QString& printerName() const { return m_queue; }
    QString outputDir() const { return m_root.path() + QStringLiteral("/out"); }

    // The PDF files the printer has written so far.
    QStringList pages() const
    {
        QStringList files;
        for (const QFileInfo& f : QDir(outputDir()).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time))
            files << f.absoluteFilePath();
        return files;
    }
    // Waits until a PDF that is not among `before` is written whole; empty after the time.
    QString waitForNewPage(const QStringList& before, int ms = 60000) const
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            for (const QString& f : pages()) {
                if (before.contains(f))
                    continue;
                QFile file(f);
                if (file.open(QIODevice::ReadOnly) && file.size() > 0) {
                    file.seek(std::max<qint64>(0, file.size() - 64));
                    if (file.readAll().contains("%%EOF") && jobsDone())
                        return f;
                }
            }
            QTest::qWait(100);
        }
        return QString();
    }
    // True when the queue holds no job that is not completed.
    bool jobsDone() const
    {
        QProcess lpstat;
        lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-o"), m_queue});
        lpstat.waitForFinished(10000);
        return lpstat.readAllStandardOutput().trimmed().isEmpty();
    }

    void stop()
    {
        if (m_cupsd) {
            m_cupsd->terminate();
            if (!m_cupsd->waitForFinished(10000))
                m_cupsd->kill();
            m_cupsd->waitForFinished(5000);
            m_cupsd.reset();
        }
        if (!m_backendConf.isEmpty())
            QFile::remove(m_backendConf);
        m_running = false;
    }

private:
    class Stopper : public ::testing::Environment {
    public:
        explicit Stopper(CupsPdfSpooler* s) : m_s(s) {}
        void TearDown() override { m_s->stop(); }

    private:
        CupsPdfSpooler* m_s;
    };

    static bool write(const QString& path, const QString& text)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) == text.toUtf8().size();
    }

    static bool run(const QString& program, const QStringList& args, QString* output = nullptr)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (output)
            *output = QString::fromLocal8Bit(p.readAll());
        return ok;
    }

    void start()
    {
        const QString cupsd = QStringLiteral("/usr/sbin/cupsd");
        const QString backend = QStringLiteral("/usr/lib/cups/backend/cups-pdf");
        const QString ppd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
        if (qEnvironmentVariableIsSet("MORVA_TEST_NO_SPOOLER")) {
            m_whyNot = QStringLiteral("switched off by MORVA_TEST_NO_SPOOLER");
            return;
        }
        for (const QString& needed : {cupsd, backend, ppd})
            if (!QFileInfo::exists(needed)) {
                m_whyNot = needed + QStringLiteral(" is missing (packages cups, printer-driver-cups-pdf)");
                return;
            }
        if (geteuid() != 0) {
            m_whyNot = QStringLiteral("the spooler's PDF printer runs only for root");
            return;
        }
        if (!m_root.isValid()) {
            m_whyNot = QStringLiteral("no folder for the spooler");
            return;
        }
        const QString root = m_root.path();
        for (const char* sub : {"spool", "tmp", "cache", "state", "log", "out", "pdf-spool"})
            QDir(root).mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(root + QStringLiteral("/tmp"), QFileDevice::Permissions(0x7777));
        QFile::setPermissions(root, QFileDevice::Permissions(0x7755));
        m_queue = QStringLiteral("morvapdf%1").arg(QCoreApplication::applicationPid());
        const QString socket = root + QStringLiteral("/cups.sock");
        write(root + QStringLiteral("/cups-files.conf"),
              QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nTempDir %1/tmp\nCacheDir %1/cache\n"
                             "StateDir %1/state\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                             "PageLog %1/log/page_log\nFileDevice No\nSandboxing Relaxed\n")
                  .arg(root));
        write(root + QStringLiteral("/cupsd.conf"),
              QStringLiteral("Listen %1\nLogLevel warn\nBrowsing Off\nWebInterface No\nDefaultAuthType None\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                  .arg(socket));
        // The PDF backend reads its settings for a queue from the system's CUPS folder.
        m_backendConf = QStringLiteral("/etc/cups/cups-pdf-%1.conf").arg(m_queue);
        if (!write(m_backendConf, QStringLiteral("Out %1/out\nAnonDirName %1/out\nSpool %1/pdf-spool\n").arg(root))) {
            m_whyNot = QStringLiteral("cannot write ") + m_backendConf;
            m_backendConf.clear();
            return;
        }
        m_cupsd = std::make_unique<QProcess>();
        m_cupsd->setProcessChannelMode(QProcess::ForwardedChannels);
        m_cupsd->start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/cupsd.conf"),
                               QStringLiteral("-s"), root + QStringLiteral("/cups-files.conf")});
        QElapsedTimer clock;
        clock.start();
        while (!QFileInfo::exists(socket) && clock.elapsed() < 15000 && m_cupsd->state() != QProcess::NotRunning)
            QTest::qWait(50);
        if (!QFileInfo::exists(socket)) {
            m_whyNot = QStringLiteral("cupsd did not start");
            stop();
            return;
        }
        // Everything of this process (Qt's printer list included) talks to this spooler.
        qputenv("CUPS_SERVER", socket.toLocal8Bit());
        QString output;
        if (!run(QStringLiteral("lpadmin"),
                 {QStringLiteral("-p"), m_queue, QStringLiteral("-v"), QStringLiteral("cups-pdf:/") + m_queue,
                  QStringLiteral("-E"), QStringLiteral("-P"), ppd},
                 &output)) {
            m_whyNot = QStringLiteral("lpadmin failed: ") + output;
            stop();
            return;
        }
        m_running = true;
    }

    QTemporaryDir m_root{QDir::tempPath() + QStringLiteral("/morva-cups-XXXXXX")};
    std::unique_ptr<QProcess> m_cupsd;
    QString m_queue;
    QString m_backendConf;
    QString m_whyNot;
    bool m_running = false;
};

// The first page of a PDF file as a picture at that resolution (poppler's pdftoppm).
inline QImage rasterise(const QString& pdf, int dpi)
{
    const QString prefix =
        QFileInfo(pdf).absolutePath() + QStringLiteral("/raster-") + QFileInfo(pdf).completeBaseName();
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), pdf, prefix});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QImage();
    QImage image(prefix + QStringLiteral(".png"));
    QFile::remove(prefix + QStringLiteral(".png"));
    return image;
}

// A line of poppler's pdfinfo or the list of pdfimages.
inline QString popplerOutput(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// How much of each cell of a grid is drawn on (pixels unlike the background), so that two
// pictures of one area at different sizes and colours can be compared.
inline std::vector<double> inkGrid(const QImage& image, QRgb background, int columns, int rows)
{
    std::vector<double> grid(size_t(columns * rows), 0.0);
    std::vector<int> cells(grid.size(), 0);
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = line[x];
            const int d = std::abs(qRed(c) - qRed(background)) + std::abs(qGreen(c) - qGreen(background))
                          + std::abs(qBlue(c) - qBlue(background));
            const size_t i = size_t((y * rows / img.height()) * columns + x * columns / img.width());
            grid[i] += d > 60 ? 1.0 : 0.0;
            ++cells[i];
        }
    }
    for (size_t i = 0; i < grid.size(); ++i)
        grid[i] = cells[i] ? grid[i] / cells[i] : 0.0;
    return grid;
}

// Pearson's correlation of two grids of ink.
inline double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    const size_t n = std::min(a.size(), b.size());
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= double(n);
    mb /= double(n);
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < n; ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0.0;
}

// ---- driving the window ----


// Steps run from the event loop one after the other, each once its condition holds, while
// the test waits in a modal dialog or a prompt. Stuck for 20 seconds, it closes what is open
// (the test then fails on its results).
class Steps {
public:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> action;
    };
    explicit Steps(std::vector<Step> steps) : m_steps(std::move(steps))
    {
        m_clock.start();
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    bool done() const { return m_next >= m_steps.size(); }

private:
    void poll()
    {
        if (done()) {
            // A dialog still open long after the last step fails the test instead of hanging it.
            if (m_clock.elapsed() > 30000) {
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    ADD_FAILURE() << "a dialog stayed open: " << dialog->metaObject()->className();
                    dialog->reject();
                    m_clock.restart();
                }
            }
            return;
        }
        if (m_steps[m_next].ready()) {
            m_clock.restart();
            // Run outside this timer's handler: an action that waits in a nested event loop
            // (a dialog, a prompt) must not hold up the next steps, and a timer's handler is
            // not entered again while it runs.
            QTimer::singleShot(0, m_steps[m_next++].action);
            return;
        }
        if (m_clock.elapsed() > 20000) {
            ADD_FAILURE() << "step " << m_next << " never became ready";
            m_next = m_steps.size();
            shelltest::window()->view()->cancelRunningInput();
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        }
    }
    std::vector<Step> m_steps;
    size_t m_next = 0;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

template <class Dialog = QDialog>
inline Dialog* openDialog()
{
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

inline bool waitFor(const std::function<bool()>& condition, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms)
        QTest::qWait(10);
    return condition();
}

inline bool promptWaits() { return shelltest::window()->view()->isPromptWaiting(); }


// The view's picture of what it shows, without the cursor and the axis marks.
inline QImage viewPicture()
{
    MvDwgViewCtrl* view = shelltest::window()->view();
    cad::gs::View* gs = view->activeView();
    gs->erase(view->cursorDrawable());
    gs->erase(view->axisDrawable());
    view->redraw();
    shelltest::settle(50);
    QImage picture = view->grabFramebuffer();
    gs->add(view->axisDrawable());
    gs->add(view->cursorDrawable());
    return picture;
}
// The part of a page that shows a rectangle of w × h, which the page fits and centres.
inline QImage fittedPart(const QImage& page, double w, double h)
{
    const double scale = std::min(page.width() / w, page.height() / h);
    const QSizeF part(w * scale, h * scale);
    return page.copy(
        QRectF(QPointF((page.width() - part.width()) / 2, (page.height() - part.height()) / 2), part).toRect());
}
// How alike the page's picture of the view's rectangle is to the view's own.
inline double likeness(const QImage& page, const QImage& view, QRgb pageBackground)
{
    const QImage part = fittedPart(page, view.width(), view.height());
    return correlation(inkGrid(part, pageBackground, 48, 32), inkGrid(view, qRgb(0, 0, 0), 48, 32));
}

} // namespace printertest
