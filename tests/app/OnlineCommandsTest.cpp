/*
 * Drives the commands clound and batch against a test server and records which modal dialogs they
 * open, in order. runWatching polls for a modal widget while the command runs, adds its class name
 * to seen and hands it to the test's callback, which has to answer it so that the command can go
 * on. The tests then compare seen with the expected sequence and count the requests that reached
 * the server. SetUp resets the session, but a login lasts within a test, so tests that run several
 * commands clear seen between them.
 */
#include "ShellTestSupport.h"

#include "net/DlgSelExHibition.h"
#include "net/LoginYunDialog.h"
#include "net/LumoAccessNet.h"
#include "net/ServiceTestServer.h"
#include "net/exhlinkbatch.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace shelltest;

namespace onlinecommandstest {

class OnlineCommands : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        setSysConfig(QStringLiteral("webServiceUrl"), server.base());
        LumoAccessNet::resetSession();
        // The batch test waits for a picker list of exactly one row, so a second show added here
        // would break it.
        server.addShow(QStringLiteral("412"), QStringLiteral("Spring fair"));
    }

    // Runs the command; seen receives the class of each modal dialog it opens, and act answers it.
    void runWatching(const QString& command, const std::function<void(QWidget*)>& act)
    {
        QTimer watch;
        QPointer<QWidget> last;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // A dialog stays modal over many 20 ms ticks, and last keeps it from being recorded
            // and answered twice. As a QPointer it turns null when the dialog is destroyed, so a
            // later dialog at the same address still counts as new.
            if (modal && modal != last) {
                last = modal;
                seen << QString::fromLatin1(modal->metaObject()->className());
                act(modal);
            }
        });
        watch.start(20);
        window()->view()->executeCommand(command, true);
        settle();
    }

    servicetest::ServiceServer server;
    QStringList seen;
};

} // namespace onlinecommandstest

using namespace onlinecommandstest;

TEST_F(OnlineCommands, CloundAsksForTheLoginFirstAndStopsWhenItIsCancelled)
{
    runWatching(QStringLiteral("clound"), [](QWidget* modal) {
        if (auto* login = qobject_cast<LoginYunDialog*>(modal))
            servicetest::cancelLogin(login);
    });
    EXPECT_EQ(seen, QStringList{QStringLiteral("LoginYunDialog")});
    EXPECT_EQ(server.count("cad_get_showlist.php"), 0);
}

TEST_F(OnlineCommands, CloundOpensThePickerOnceLoggedIn)
{
    runWatching(QStringLiteral("clound"), [this](QWidget* modal) {
        if (auto* login = qobject_cast<LoginYunDialog*>(modal)) {
            servicetest::answerLogin(login, server);
        } else if (auto* picker = qobject_cast<DlgSelExHibition*>(modal)) {
            // The picker is the timer's context object, so the click is dropped if the picker is
            // destroyed within the 300 ms.
            QTimer::singleShot(300, picker, [picker] {
                QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("pushButton_Close")), Qt::LeftButton);
            });
        }
    });
    EXPECT_EQ(seen, (QStringList{QStringLiteral("LoginYunDialog"), QStringLiteral("DlgSelExHibition")}));
    EXPECT_TRUE(LumoAccessNet::isLoggedIn());
    EXPECT_EQ(server.count("cad_get_showlist.php"), 1);

    // Logged in: straight to the picker.
    seen.clear();
    runWatching(QStringLiteral("clound"), [](QWidget* modal) {
        if (auto* picker = qobject_cast<DlgSelExHibition*>(modal))
            QTimer::singleShot(100, picker, &QDialog::reject);
    });
    EXPECT_EQ(seen, QStringList{QStringLiteral("DlgSelExHibition")});
    // Still one login request after two runs, so the second run used the session of the first.
    EXPECT_EQ(server.count("cad_login.php"), 1);
}

TEST_F(OnlineCommands, BatchAsksForTheLoginFirstThenOpensTheBatchLink)
{
    runWatching(QStringLiteral("batch"), [](QWidget* modal) {
        if (auto* login = qobject_cast<LoginYunDialog*>(modal))
            servicetest::cancelLogin(login);
    });
    EXPECT_EQ(seen, QStringList{QStringLiteral("LoginYunDialog")});

    ASSERT_TRUE(servicetest::logIn(server));
    // No show was ever picked: the picker comes first, then the batch link of the show picked there.
    seen.clear();
    QString named;
    auto act = [&named](QWidget* modal) {
        if (auto* picker = qobject_cast<DlgSelExHibition*>(modal)) {
            // The picker is closed only once its list holds the show from SetUp, because the batch
            // dialog names the show chosen here.
            ASSERT_TRUE(servicetest::waitFor([&] { return picker->showList()->count() == 1; }));
            QTimer::singleShot(0, picker, &DlgSelExHibition::on_pushButton_Close_clicked);
        } else if (auto* batch = qobject_cast<exhlinkbatch*>(modal)) {
            named = batch->findChild<QLabel*>(QStringLiteral("label_show"))->text();
            QTimer::singleShot(100, batch, &QDialog::reject);
        }
    };
    runWatching(QStringLiteral("batch"), act);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("DlgSelExHibition"), QStringLiteral("exhlinkbatch")}));
    EXPECT_EQ(named, QStringLiteral("展会：Spring fair"));
    // The show is kept: the next batch goes straight to the batch link.
    seen.clear();
    runWatching(QStringLiteral("batch"), act);
    EXPECT_EQ(seen, QStringList{QStringLiteral("exhlinkbatch")});
}
