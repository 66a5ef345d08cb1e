// The new/edit connection dialog: tests with the values as typed, the order of
// the save refusals, and server answers shown as plain text.
#include "controller/connection_controller.h"
#include "l10n/app_localizations.h"
#include "view/components/dialog_host.h"
#include "view/settings/connection_new_dlg.h"

#include "support/fake_connection_followers.h"
#include "support/fake_secret_store.h"
#include "support/http_stub.h"
#include "support/rc_proxy.h"
#include "support/rclone_server.h"
#include "support/temp_prefs.h"
#include "support/ui/dialog_probe.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace dialogprobe;

namespace {
// Builds an entry straight from its fields, without the dialog or a connection test, so that a
// test can have connections in the list before it opens the dialog. The account is the same
// test/secret pair that fillAndTest() types.
ConnectionInfoPtr stored(const QString& name, const QString& address) {
    ConnectionInfo::Fields f;
    f.displayName = name;
    f.remoteAddress = address;
    f.userName = QStringLiteral("test");
    f.password = QStringLiteral("secret");
    return ConnectionInfo::create(f);
}
} // namespace

// Each test drives a real dialog through its named fields and reads the outcome from the
// controller's list. One rclone server serves the whole class, while secrets, preferences,
// controller and window are made anew in init(). Tests await testConnection() and save() with
// QCoro::waitFor, so the checks that follow see a finished result. A message left open by one step
// has to be closed before the next one is read, which is what closeMessages() and takeMessage()
// are for.
class TestConnectionNewDlg : public QObject {
    Q_OBJECT
    // What the connections made here set in motion elsewhere (made first: it outlives them).
    FakeConnectionFollowers m_followers;

    std::unique_ptr<RcloneServer> m_server;
    std::shared_ptr<FakeSecretStore> m_secrets;
    std::unique_ptr<TempPrefs> m_prefs;
    std::unique_ptr<ConnectionController> m_connections;
    std::unique_ptr<QWidget> m_window;
    // Turns null by itself when the dialog is deleted. The tests use that to see that it has
    // closed, and must not call field() or type() after it.
    QPointer<NewConnectionDialog> m_dlg;
    // Written by the callback given in open(). False is also the value open() starts with, so only
    // true shows that a save was reported.
    bool m_closedWith = false;

    ConnectionController& ctl() { return *m_connections; }

    // Without an argument the dialog starts a new connection, with an entry it edits that one. The
    // save callback goes to the controller of the running test, so what was saved can be read back
    // through ctl().
    NewConnectionDialog* open(ConnectionInfoPtr editing = {}) {
        // Cleared before the dialog is shown, so the result of an earlier dialog is not taken for
        // this one's.
        m_closedWith = false;
        m_dlg = NewConnectionDialog::show(
            [this](ConnectionInfoPtr c) { return ctl().addConnection(c); }, editing,
            [this](bool saved) { m_closedWith = saved; });
        return m_dlg;
    }
    QLineEdit* field(const QString& name) { return m_dlg->findChild<QLineEdit*>(name); }
    void type(const QString& name, const QString& text) {
        QLineEdit* f = field(name);
        // Selecting first makes the typed text replace what the field holds, such as the default
        // address of a new connection.
        f->selectAll();
        // Key events rather than setText(), so the field handles the input as it would a user's.
        // An empty text sends no keys and leaves the old value selected, hence the Delete that
        // follows in that case.
        QTest::keyClicks(f, text);
        if (text.isEmpty())
            QTest::keyClick(f, Qt::Key_Delete);
    }
    // Fills the form for the test server and runs the test; true when it passed.
    bool fillAndTest(const QString& name, const QString& password = QStringLiteral("secret")) {
        type(QStringLiteral("displayNameField"), name);
        type(QStringLiteral("remoteAddressField"), m_server->address());
        type(QStringLiteral("userNameField"), QStringLiteral("test"));
        type(QStringLiteral("passwordField"), password);
        QCoro::waitFor(m_dlg->testConnection());
        // Whatever the test reported is closed here, so the next takeMessage() reads the answer of
        // save() and not this one.
        closeMessages();
        return m_dlg->testPassed();
    }
    // The text of the message dialog on top, which is closed.
    QString takeMessage() {
        // The text is copied out before the dialog is closed, and close() is skipped when no
        // message is open.
        QWidget* d = openDialog(QStringLiteral("alertDialog"));
        const QString text = dialogText(d);
        if (d)
            DialogHost::instance().close(d);
        return text;
    }
    void closeMessages() {
        // Closes until none is found, since more than one message can be open. The loop ends
        // because a closed dialog is no longer found by openDialog().
        while (QWidget* d = openDialog(QStringLiteral("alertDialog")))
            DialogHost::instance().close(d);
    }

private slots:
    void initTestCase() {
        m_server = std::make_unique<RcloneServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->lastError()));
        installConfirmDialog();
    }
    void cleanupTestCase() { m_server.reset(); }

    void init() {
        // The fake store is in place before the controller exists, so no password is handled ahead
        // of it.
        m_secrets = installFakeSecretStore();
        m_prefs = std::make_unique<TempPrefs>();
        m_connections = std::make_unique<ConnectionController>(m_followers);
        ConnectionController::setInstance(m_connections.get());
        QCoro::waitFor(m_connections->init(&m_prefs->prefs()));
        // Starts the record afresh once init() is done, so what init() set in motion does not
        // count towards the test.
        m_followers = FakeConnectionFollowers();
        m_window = std::make_unique<QWidget>();
        m_window->resize(1200, 900);
        m_window->show();
        DialogHost::instance().attach(m_window.get());
    }
    void cleanup() {
        // The order matters: the dialogs go first because their callbacks call ctl(), then a
        // selection still running is awaited. The global pointer is cleared before the controller
        // it points to is destroyed, and the preferences go last because the controller was given
        // a pointer to them.
        closeAll();
        QCoro::waitFor(m_connections->waitForSelection());
        ConnectionController::setInstance(nullptr);
        m_window.reset();
        m_connections.reset();
        m_prefs.reset();
    }

    void startsWithTheDefaults() {
        QVERIFY(open());
        QCOMPARE(field(QStringLiteral("remoteAddressField"))->text(), QStringLiteral("http://127.0.0.1:5572"));
        QVERIFY(m_dlg->findChild<QCheckBox*>(QStringLiteral("useAccountCheckBox"))->isChecked());
        QVERIFY(!m_dlg->findChild<QCheckBox*>(QStringLiteral("disableSslCheckBox"))->isChecked());
        // The hints inform while a field is empty and never block typing.
        auto* hint = m_dlg->findChild<QLabel*>(QStringLiteral("displayNameFieldHint"));
        // isHidden() asks about the label's own state, so the answer does not depend on whether
        // its window is on screen yet.
        QVERIFY(hint && !hint->isHidden());
        QCOMPARE(hint->text(), QStringLiteral("This field is required"));
        // A screen reader has it as the field's description, while it shows.
        QLineEdit* name = field(QStringLiteral("displayNameField"));
        QCOMPARE(QAccessible::queryAccessibleInterface(name)->text(QAccessible::Description), hint->text());
        // The fields below stay where they are as a hint comes and goes.
        QLineEdit* below = field(QStringLiteral("remoteAddressField"));
        // A position means something only once the dialog is shown and laid out, so the reference
        // point is not taken before that.
        QTRY_VERIFY(below->isVisible());
        const QPoint before = below->mapTo(m_dlg, QPoint(0, 0));
        type(QStringLiteral("displayNameField"), QStringLiteral("x"));
        QVERIFY(hint->isHidden());
        QCOMPARE(QAccessible::queryAccessibleInterface(name)->text(QAccessible::Description), QString());
        // The address starts with a default value, so its hint has no reason to show.
        QVERIFY(m_dlg->findChild<QLabel*>(QStringLiteral("remoteAddressFieldHint"))->isHidden());
        // Layout changes are carried out through posted events. Without handling them first, the
        // comparison could read the old position and pass although the field is about to move.
        QApplication::processEvents();
        QCOMPARE(below->mapTo(m_dlg, QPoint(0, 0)), before);
        type(QStringLiteral("displayNameField"), QString());
        QVERIFY(!hint->isHidden());
        QApplication::processEvents();
        QCOMPARE(below->mapTo(m_dlg, QPoint(0, 0)), before);
    }

    void aPassedTestFillsInTheServersDetails() {
        QVERIFY(open());
        QVERIFY(fillAndTest(QStringLiteral("Mine")));
        // Both details come from the server's answer: nothing typed into the form contains them.
        QCOMPARE(m_dlg->connectionInfo()->rcloneVersion, QStringLiteral("v1.60.1-DEV"));
        QCOMPARE(m_dlg->connectionInfo()->os(), QStringLiteral("linux"));
        // The second run is in the same dialog, so a failed test has to take back the pass of the
        // one before it.
        QVERIFY(!fillAndTest(QStringLiteral("Mine"), QStringLiteral("wrong")));
    }

    void clearingTheAccountSendsNone() {
        RcloneServer::Options o;
        o.noAuth = true;
        // The local name open would hide the method open() that is called below, hence the
        // underscore.
        RcloneServer open_(o);
        QVERIFY(open_.start());
        QVERIFY(open());
        // Typed field by field, because fillAndTest() would enter the address of the shared server
        // and an account.
        type(QStringLiteral("displayNameField"), QStringLiteral("Open"));
        type(QStringLiteral("remoteAddressField"), open_.address());
        m_dlg->findChild<QCheckBox*>(QStringLiteral("useAccountCheckBox"))->setChecked(false);
        // isVisibleTo() tells whether the field would show if the dialog did, so it tests the
        // effect of the check box alone.
        QVERIFY(!field(QStringLiteral("userNameField"))->isVisibleTo(m_dlg));
        QCoro::waitFor(m_dlg->testConnection());
        QVERIFY(m_dlg->testPassed());
        closeMessages();
        QCoro::waitFor(m_dlg->save());
        QCOMPARE(ctl().connections().size(), 1);
        QVERIFY(!ctl().connections()[0]->useAccount);
    }

    void serverAnswersAreShownAsPlainText() {
        HttpStub stub;
        QVERIFY(stub.listen());
        // The tags in the body are the point: shown as rich text they would vanish and leave a
        // bold word.
        stub.setResponse({500, "<b>boom</b>", false});
        QVERIFY(open());
        type(QStringLiteral("displayNameField"), QStringLiteral("Stub"));
        type(QStringLiteral("remoteAddressField"), stub.address());
        QCoro::waitFor(m_dlg->testConnection());
        QWidget* d = openDialog(QStringLiteral("alertDialog"));
        QVERIFY(d);
        auto* text = d->findChild<QLabel*>(QStringLiteral("dialogText"));
        QCOMPARE(text->text(), QStringLiteral("The rclone server did not pass the connection test: it answered with "
                                              "status 500.\n<b>boom</b>"));
        // text() returns the string as it was set, whatever the format. Only the format shows that
        // the tags are not interpreted, as a label left on automatic detection could do.
        QCOMPARE(text->textFormat(), Qt::PlainText);
        QVERIFY(!m_dlg->testPassed());
    }

    // A web page answers in front of the real rclone (a captive portal, say):
    // the test fails with a reason the user can act on and Save is refused.
    void aPageThatIsNotRcloneFailsTheTest() {
        RcProxy proxy(m_server->address());
        QVERIFY(proxy.listen());
        proxy.setRule([](const RcProxy::Request& r) {
            // The page comes with status 200, so a successful status is not enough to pass: the
            // body has to be an answer rclone would give.
            if (r.path.endsWith("/core/version"))
                return RcProxy::Answer{200, QByteArray("<html><body>Sign in to continue</body></html>")};
            return RcProxy::Answer{};
        });
        QVERIFY(open());
        type(QStringLiteral("displayNameField"), QStringLiteral("Portal"));
        type(QStringLiteral("remoteAddressField"), proxy.address());
        type(QStringLiteral("userNameField"), QStringLiteral("test"));
        type(QStringLiteral("passwordField"), QStringLiteral("secret"));
        QCoro::waitFor(m_dlg->testConnection());
        QCOMPARE(takeMessage(), AppLocalizations::current().serverIsNotRclone());
        QVERIFY(!m_dlg->testPassed());
        // A failed test leaves the placeholders in the details instead of parts of the page.
        QCOMPARE(m_dlg->connectionInfo()->os(), QStringLiteral("N/A"));
        QCOMPARE(m_dlg->connectionInfo()->rcloneVersion, QStringLiteral("N/A"));
        QCoro::waitFor(m_dlg->save());
        QCOMPARE(takeMessage(), QStringLiteral("Test connection must be successful before saving."));
        QVERIFY(ctl().connections().isEmpty());
    }

    // What Save answers, in the order of its checks.
    void saveRefusals_data() {
        QTest::addColumn<QString>("editing");     // "" for a new connection
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("runTest");
        QTest::addColumn<QString>("afterTest");   // "", "text", "checkbox"
        QTest::addColumn<QString>("message");     // "" when saved
        const QString mustTest = QStringLiteral("Test connection must be successful before saving.");
        const QString exists = QStringLiteral("Display name already exists. Please enter a different display name.");
        // The list already holds "A" and "B" when a row runs. A row with an empty message expects
        // a save, the others expect the dialog to stay open with that message.
        QTest::newRow("no test") << "" << "New" << false << "" << mustTest;
        QTest::newRow("text changed after the test") << "" << "New" << true << "text" << mustTest;
        // The name plays no part in the connection test, so the test passes here and it is save()
        // that refuses.
        QTest::newRow("empty name") << "" << "" << true << "" << QStringLiteral("Display name cannot be empty. Please enter a display name.");
        QTest::newRow("duplicate") << "" << "A" << true << "" << exists;
        QTest::newRow("the embedded rclone's name") << "" << "Embedded Rclone" << true << "" << exists;
        // "A" belongs to the other entry, so the edit is refused, whereas "B" in a later row is
        // the edited entry's own name and is accepted.
        QTest::newRow("rename onto another") << "B" << "A" << true << "" << exists;
        QTest::newRow("new name") << "" << "New" << true << "" << "";
        // Unlike a change of text, ticking the box leaves the passed test valid, and the new state
        // is what gets saved.
        QTest::newRow("check box after the test") << "" << "New" << true << "checkbox" << "";
        QTest::newRow("edit keeping its name") << "B" << "B" << true << "" << "";
        QTest::newRow("edit with a new name") << "B" << "C" << true << "" << "";
    }
    void saveRefusals() {
        QFETCH(QString, editing);
        QFETCH(QString, name);
        QFETCH(bool, runTest);
        QFETCH(QString, afterTest);
        QFETCH(QString, message);
        QVERIFY(QCoro::waitFor(ctl().addConnection(stored(QStringLiteral("A"), m_server->address()))));
        QVERIFY(QCoro::waitFor(ctl().addConnection(stored(QStringLiteral("B"), m_server->address()))));
        // "B" was added second and so has index 1. The column holds either "B" or nothing.
        ConnectionInfoPtr edited = editing.isEmpty() ? ConnectionInfoPtr() : ctl().connections()[1];
        QVERIFY(open(edited));
        if (runTest) {
            QVERIFY(fillAndTest(name));
        } else {
            type(QStringLiteral("displayNameField"), name);
        }
        // Typed without selecting first, so the slash is added to the tested address and the rest
        // stays.
        if (afterTest == QLatin1String("text"))
            QTest::keyClicks(field(QStringLiteral("remoteAddressField")), QStringLiteral("/"));
        if (afterTest == QLatin1String("checkbox"))
            m_dlg->findChild<QCheckBox*>(QStringLiteral("disableSslCheckBox"))->setChecked(true);
        // Made just before save(), so it counts that call alone. The spy keeps its own copy of the
        // arguments, which can still be read after the dialog is gone.
        QSignalSpy saved(m_dlg.data(), &NewConnectionDialog::saveFinished);
        QCoro::waitFor(m_dlg->save());
        QCOMPARE(saved.size(), 1);
        if (!message.isEmpty()) {
            QCOMPARE(takeMessage(), message);
            QVERIFY(m_dlg);  // still open, input kept
            QCOMPARE(field(QStringLiteral("displayNameField"))->text(), name);
            // A refusal leaves the list as it was, also when an existing entry was being renamed.
            QCOMPARE(ctl().connections().size(), 2);
            QCOMPARE(ctl().connections()[1]->displayName, QStringLiteral("B"));
            return;
        }
        QVERIFY(saved[0][0].toBool());
        // The dialog may be deleted a little after save() returns, so this waits for it.
        QTRY_VERIFY(!m_dlg);
        QVERIFY(m_closedWith);
        // Two entries were there before: a new one makes three, an edit replaces its own and
        // leaves two.
        const int expected = editing.isEmpty() ? 3 : 2;
        QCOMPARE(ctl().connections().size(), expected);
        // A new entry goes to the end of the list, an edited one keeps its place.
        const ConnectionInfoPtr saved_ = editing.isEmpty() ? ctl().connections().last() : ctl().connections()[1];
        QCOMPARE(saved_->displayName, name);
        QCOMPARE(saved_->password, QStringLiteral("secret"));
        QCOMPARE(saved_->rcloneVersion, QStringLiteral("v1.60.1-DEV"));
        QCOMPARE(saved_->disableSSLVerification, afterTest == QLatin1String("checkbox"));
    }

    void closingDiscardsTheInput() {
        QVERIFY(QCoro::waitFor(ctl().addConnection(stored(QStringLiteral("A"), m_server->address()))));
        QVERIFY(open(ctl().connections()[0]));
        type(QStringLiteral("displayNameField"), QStringLiteral("Changed"));
        // The cross asks before the typed name goes; only Discard closes.
        QVERIFY(press(m_dlg, QStringLiteral("closeIconButton")));
        QTRY_VERIFY(openDialog(QStringLiteral("confirmDialog")));
        QVERIFY(m_dlg);
        QVERIFY(press(openDialog(QStringLiteral("confirmDialog")), QStringLiteral("proceedButton")));
        QTRY_VERIFY(!m_dlg);
        QVERIFY(!m_closedWith);
        // The typing stayed in the form: the entry the dialog was opened with is unchanged.
        QCOMPARE(ctl().connections()[0]->displayName, QStringLiteral("A"));
    }
};

// Supplies main() with the application object. The .moc file is included below because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestConnectionNewDlg)
#include "tst_connection_new_dlg.moc"
