// The remote wizard against a real rclone: creating an sftp remote with a
// password, editing it (only changed options sent, a cleared option kept by
// rclone, a cleared option with a negated filter sent empty, a retyped option
// value kept by a question before the wizard closes), an existing name
// refused, rclone's refusal shown, the provider filter rule, a required
// advanced option blocking the save, the busy overlay's cancel while a late
// answer is on its way, the console path, and pictures of the four pages.
#include "controller/api/api_remotes.h"
#include "controller/connection_controller.h"
#include "controller/fetch_remote_list.h"
#include "controller/providers.h"
#include "controller/remote_controller.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "support/http_stub.h"
#include "support/rc_proxy.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "support/ui/ui_test_util.h"
#include "support/ui/view_checks.h"
#include "theme/app_theme.h"
#include "util/analytics/usage_data_collector.h"
#include "view/components/dialog_host.h"
#include "view/remote/remote_config_dialog.h"
#include "view/remote/remote_wizard_widgets.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonObject>
#include <QAction>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <functional>

namespace {
using uitest::grabDir;
using uitest::useTheme;
const AppLocalizations& t() {
    return AppLocalizations::current();
}

Option makeOption(const QString& name, bool required = false, bool advanced = false) {
    Option o;
    o.name = name;
    o.type = QStringLiteral("string");
    o.required = required;
    o.advanced = advanced;
    return o;
}
ProviderItem makeProvider(const QString& name, const QString& description, QList<Option> options = {}) {
    ProviderItem p;
    p.name = name;
    p.description = description;
    p.options = std::move(options);
    return p;
}

// The text of the topmost alert, or "" when none is open.
QString topAlertText() {
    QWidget* top = DialogHost::instance().topDialog();
    if (!top || top->objectName() != QLatin1String("alertDialog")) return {};
    const auto* l = top->findChild<QLabel*>(QStringLiteral("dialogText"));
    return l ? l->text() : QString();
}
void pressAlertButton() {
    QWidget* top = DialogHost::instance().topDialog();
    QVERIFY(top);
    auto* b = top->findChild<QAbstractButton*>(QStringLiteral("alertButton"));
    QVERIFY(b);
    b->click();
}
// The open dialog's confirmation question, or null.
QWidget* question() {
    for (QWidget* d : DialogHost::instance().openDialogs())
        if (d->objectName() == QLatin1String("confirmDialog"))
            return d;
    return nullptr;
}
void press(QWidget* dialog, const char* name) {
    QWidget* w = dialog->findChild<QWidget*>(QLatin1String(name));
    QVERIFY2(w, name);
    QVERIFY2(w->isVisible(), name);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}
} // namespace

class TestRemoteConfigDialog : public QObject {
    Q_OBJECT
    std::unique_ptr<RcloneServer> m_server;
    std::unique_ptr<QWidget> m_window;
    QList<ProviderItem> m_realProviders;

    // rclone's stored settings, asked of the server: it replaces its file while
    // it saves, and a read of the file at that moment finds nothing.
    QString stored(const QString& remote, const QString& key) {
        return m_server->remoteSettings(remote).value(key).toString();
    }
    bool hasKey(const QString& remote, const QString& key) {
        return m_server->remoteSettings(remote).contains(key);
    }
    void createDirect(const QString& name, const QString& type, const QJsonObject& params) {
        const auto r =
            m_server->call(QStringLiteral("config/create"), {{QStringLiteral("name"), name},
                                                             {QStringLiteral("type"), type},
                                                             {QStringLiteral("parameters"), params}});
        QCOMPARE(r.status, 200);
    }
    // Clicks the provider's row (after bringing it into view).
    void selectProvider(RemoteConfigDialog* d, const QString& name) {
        const int row = int(d->shownProviderNames().indexOf(name));
        QVERIFY2(row >= 0, qPrintable(name));
        QListView* list = d->providerList();
        const QModelIndex index = list->model()->index(row, 0);
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        QCOMPARE(d->selectedRow(), row);
        QCOMPARE(d->selectedProvider().name, name);
    }
    // An external server that knows no remote and answers "config/create" with
    // `created`; the sign-in server's address points at it too.
    void serveCreate(HttpStub& stub, HttpStub::Response created) {
        QVERIFY(stub.listen());
        stub.setResponder([created](const HttpStub::Received& r) {
            HttpStub::Response out;
            if (r.path.endsWith("core/version"))  // answers as rclone does
                out.body = R"({"version":"v1.60.1","os":"linux","arch":"amd64","goVersion":"go1.19.4"})";
            else if (r.path.endsWith("config/get"))  // the created remote, as rclone reads it back
                out.body = R"({"type":"memory"})";
            else if (r.path.endsWith("config/listremotes"))
                out.body = R"({"remotes":[]})";
            else if (r.path.endsWith("config/paths"))  // unknown to rclone 1.60
                out = {404, R"({"error":"could not find method config/paths","status":404})"};
            else if (r.path.endsWith("config/create"))
                out = created;
            return out;
        });
        API::setAuthWebServerUrl(stub.address() + QStringLiteral("/"));
        rctest::selectAddress(stub.address());
    }
    QLineEdit* field(RemoteConfigDialog* d, const QString& option) {
        LabeledField* f = d->optionField(option);
        return f ? f->edit() : nullptr;
    }

private slots:
    void initTestCase() {
        installConfirmDialog();
        useTheme(false);
        m_server = std::make_unique<RcloneServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->lastError()));
        rctest::selectServer(*m_server, /*internal=*/true);
        QCoro::waitFor(Providers::instance().init());
        m_realProviders = Providers::instance().providers();
        QVERIFY(Providers::instance().provider(QStringLiteral("sftp")));
    }
    void init() {
        rctest::selectServer(*m_server, true);
        Providers::instance().replaceForTests(m_realProviders);
        m_window = uitest::makeDialogWindow({1280, 900});
        QVERIFY(m_window);
    }
    void cleanup() {
        // A test that failed half way leaves no tap writing into its gone locals.
        UsageDataCollector::instance().setEventTap({});
        uitest::closeAllDialogs();
        m_window.reset();
        API::setAuthWebServerUrl(QString());
    }

    // --- Flow -----------------------------------------------------------------

    void createSftpWithPassword() {
        int added = 0;
        QStringList events;
        UsageDataCollector::instance().setEventTap([&](const QString& name, const nlohmann::ordered_json& params) {
            events << name + QString::fromStdString(params.dump());
        });
        const auto untap = qScopeGuard([] { UsageDataCollector::instance().setEventTap({}); });
        QPointer<RemoteConfigDialog> d =
            RemoteConfigDialog::show(t().newRemote(), std::nullopt, [&] { ++added; });
        QVERIFY(d);
        QCOMPARE(d->currentPage(), 1);
        QVERIFY(!d->findChild<QWidget*>(QStringLiteral("backButton"))->isVisible());
        // The search, in capitals, keeps every provider that mentions it.
        QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("searchField")), QStringLiteral("SFTP"));
        const QStringList found = d->shownProviderNames();
        QVERIFY(found.contains(QStringLiteral("sftp")));
        QVERIFY(!found.contains(QStringLiteral("s3")));
        selectProvider(d, QStringLiteral("sftp"));
        QVERIFY(d->checkComplete(1));
        QVERIFY(!d->checkComplete(2)); // host is required
        press(d, "nextButton");
        QCOMPARE(d->currentPage(), 2);
        QCOMPARE(d->optionField(QStringLiteral("host"))->error(), QStringLiteral("This field is required"));
        QTest::keyClicks(field(d, QStringLiteral("host")), QStringLiteral("sftp.example.invalid"));
        QTest::keyClicks(field(d, QStringLiteral("user")), QStringLiteral("bob"));
        QCOMPARE(field(d, QStringLiteral("pass"))->echoMode(), QLineEdit::Password);
        QTest::keyClicks(field(d, QStringLiteral("pass")), QStringLiteral("p@ss word"));
        QVERIFY(d->checkComplete(2));
        press(d, "nextButton");
        QCOMPARE(d->currentPage(), 3);
        QVERIFY(!d->checkComplete(3));
        QTest::keyClicks(d->findChild<LabeledField*>(QStringLiteral("nameField"))->edit(),
                         QStringLiteral("box"));
        QVERIFY(d->checkComplete(3));
        press(d, "nextButton");
        QCOMPARE(d->currentPage(), 4);
        QVERIFY(d->isReady());
        QVERIFY(d->findChild<QLabel*>(QStringLiteral("readyToSave")));
        QVERIFY(!d->findChild<QLabel*>(QStringLiteral("oauthNotice"))); // embedded connection
        QSignalSpy finished(d.data(), &RemoteConfigDialog::saveFinished);
        press(d, "saveButton");
        QTRY_VERIFY_WITH_TIMEOUT(!d, 30000); // closed after the success
        QCOMPARE(added, 1);
        QCOMPARE(stored(QStringLiteral("box"), QStringLiteral("type")), QStringLiteral("sftp"));
        QCOMPARE(stored(QStringLiteral("box"), QStringLiteral("host")),
                 QStringLiteral("sftp.example.invalid"));
        const QString pass = stored(QStringLiteral("box"), QStringLiteral("pass"));
        QVERIFY(!pass.isEmpty() && pass != QLatin1String("p@ss word"));
        QString problem;
        QCOMPARE(m_server->reveal(pass, &problem), QStringLiteral("p@ss word"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(!hasKey(QStringLiteral("box"), QStringLiteral("port"))); // untouched defaults are not sent
        UsageDataCollector::instance().setEventTap({});
        QVERIFY2(events.contains(QStringLiteral(R"(on_new_remote{"remote":"sftp"})")),
                 qPrintable(events.join(QLatin1Char(' '))));
    }

    // Return in the name field goes on as Next does, to the save page (where
    // nothing is saved yet).
    void returnInTheNameFieldGoesOn() {
        QPointer<RemoteConfigDialog> d = RemoteConfigDialog::show(t().newRemote(), std::nullopt, {});
        QVERIFY(d);
        selectProvider(d, QStringLiteral("memory"));
        press(d, "nextButton");
        QCOMPARE(d->currentPage(), 2);
        press(d, "nextButton");
        QCOMPARE(d->currentPage(), 3);
        QLineEdit* name = d->findChild<LabeledField*>(QStringLiteral("nameField"))->edit();
        name->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(name->hasFocus());
        QTest::keyClicks(name, QStringLiteral("scratch"));
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_COMPARE(d->currentPage(), 4);
        QVERIFY(!m_server->remoteSettings(QStringLiteral("scratch")).contains(QStringLiteral("type")));
    }

    // The provider list as assistive technology reads it: the chosen row is
    // the current one and the checked one (its radio mark), the others are
    // unchecked, and each row's description goes with it. Return on another
    // row chooses it (and goes on, as in any dialog with a default button).
    void theProviderListTellsTheChoice() {
        QAccessible::setActive(true);
        QPointer<RemoteConfigDialog> d = RemoteConfigDialog::show(t().newRemote(), std::nullopt, {});
        QVERIFY(d);
        selectProvider(d, QStringLiteral("memory"));
        QListView* list = d->providerList();
        const int chosen = d->selectedRow();
        QCOMPARE(list->currentIndex().row(), chosen);
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list);
        QVERIFY(table && table->tableInterface());
        const auto cell = [&](int row) { return table->tableInterface()->cellAt(row, 0); };
        QVERIFY(cell(chosen)->state().checkable);
        QVERIFY(cell(chosen)->state().checked);
        const int other = chosen == 0 ? 1 : chosen - 1;
        QVERIFY(cell(other)->state().checkable);
        QVERIFY(!cell(other)->state().checked);
        QCOMPARE(cell(chosen)->text(QAccessible::Name), QStringLiteral("memory"));
        QCOMPARE(cell(chosen)->text(QAccessible::Description), d->selectedProvider().description);
        QVERIFY(!cell(chosen)->text(QAccessible::Description).isEmpty());
        // By keys: the neighbouring row, Return chooses it.
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list->hasFocus());
        QTest::keyClick(list, other < chosen ? Qt::Key_Up : Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), other);
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_COMPARE(d->selectedRow(), other);
        QVERIFY(cell(other)->state().checked);
        QVERIFY(!cell(chosen)->state().checked);
    }

    // The provider list by keys, in both themes: the row the keys are on is
    // ringed 3:1 against the list (the others are not), and Space chooses it
    // as Return and a click do.
    void theKeysRowIsMarkedAndSpaceChooses_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void theKeysRowIsMarkedAndSpaceChooses() {
        QFETCH(bool, dark);
        useTheme(m_window.get(), dark);
        const auto light = qScopeGuard([] { useTheme(false); });
        QPointer<RemoteConfigDialog> d = RemoteConfigDialog::show(t().newRemote(), std::nullopt, {});
        QVERIFY(d);
        QListView* list = d->providerList();
        QTRY_VERIFY(list->isVisible() && list->model()->rowCount() > 3);
        m_window->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == m_window.get());
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_Home);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        const int row = list->currentIndex().row();
        QCOMPARE(row, 2);
        QVERIFY(d->selectedRow() != row);
        // The left end of a row, between its edge and its radio mark.
        const auto edgeOf = [list](int r) {
            const QRect cell = list->visualRect(list->model()->index(r, 0));
            return QRect(cell.left(), cell.center().y() - 4, 8, 8);
        };
        double mark = 0;
        QTRY_VERIFY2((mark = uitest::markContrast(m_window.get(), list->viewport(), edgeOf(row), 0)) >= 3.0,
                     qPrintable(QStringLiteral("the keys' row: %1:1").arg(mark, 0, 'f', 2)));
        QVERIFY(uitest::markContrast(m_window.get(), list->viewport(), edgeOf(row + 1), 0) < 1.5);
        QTest::keyClick(list, Qt::Key_Space);
        QTRY_COMPARE(d->selectedRow(), row);
        QCOMPARE(d->selectedProvider().name, d->shownProviderNames().at(row));
    }

    void editSendsOnlyChangedOptions() {
        createDirect(QStringLiteral("ed"), QStringLiteral("sftp"),
                     {{QStringLiteral("host"), QStringLiteral("old.invalid")},
                      {QStringLiteral("user"), QStringLiteral("bob")}});
        QPointer<RemoteConfigDialog> d = RemoteConfigDialog::show(t().editRemote(), QStringLiteral("ed"));
        QSignalSpy loaded(d.data(), &RemoteConfigDialog::editLoaded);
        QVERIFY(loaded.wait(30000));
        QCOMPARE(d->currentPage(), 1);
        QCOMPARE(d->selectedProvider().name, QStringLiteral("sftp"));
        QCOMPARE(d->shownProviderNames().value(d->selectedRow()), QStringLiteral("sftp"));
        auto* name = d->findChild<LabeledField*>(QStringLiteral("nameField"));
        QVERIFY(name->edit()->isReadOnly());
        QCOMPARE(name->edit()->text(), QStringLiteral("ed"));
        QVERIFY(name->label().endsWith(QStringLiteral("* (") + t().readOnly() + QStringLiteral(")")));
        QCOMPARE(field(d, QStringLiteral("host"))->text(), QStringLiteral("old.invalid"));
        QVERIFY(d->selectedProvider().option(QStringLiteral("user"))->changed);
        // The selected row stands in the list's viewport.
        QListView* list = d->providerList();
        QVERIFY(list->viewport()->rect().contains(
            list->visualRect(list->model()->index(d->selectedRow(), 0)).center()));

        field(d, QStringLiteral("host"))->setText(QStringLiteral("new.invalid"));
        field(d, QStringLiteral("user"))->clear(); // cleared: not sent, rclone keeps its value
        d->goToPage(4);
        QVERIFY(d->isReady());
        QSignalSpy finished(d.data(), &RemoteConfigDialog::saveFinished);
        press(d, "saveButton");
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(stored(QStringLiteral("ed"), QStringLiteral("host")), QStringLiteral("new.invalid"));
        QCOMPARE(stored(QStringLiteral("ed"), QStringLiteral("user")), QStringLiteral("bob"));
        QVERIFY(!hasKey(QStringLiteral("ed"), QStringLiteral("port")));
    }

    // A saved remote opened to edit, an option's value retyped by keys in its
    // field (reached by Tab): Escape asks before it goes, and the question's
    // Escape keeps the wizard with the retyped value. Typed back as saved it
    // is no unsaved input: Escape closes at once. rclone keeps the saved value.
    void editedOptionValueAsksBeforeItGoes_data() {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("saved");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("asks");
        QTest::newRow("alias folder")
            << "keyAlias" << "alias" << QJsonObject{{"remote", "/srv/old"}} << "remote" << "/srv/new" << true;
        QTest::newRow("sftp host")
            << "keySftp" << "sftp" << QJsonObject{{"host", "old.invalid"}, {"user", "bob"}} << "host"
            << "new.invalid" << true;
        QTest::newRow("s3 access key")
            << "keyS3" << "s3"
            << QJsonObject{{"provider", "Minio"}, {"access_key_id", "OLDKEY"}, {"endpoint", "http://127.0.0.1:9"}}
            << "access_key_id" << "NEWKEY" << true;
        QTest::newRow("sftp host typed as saved")
            << "keySame" << "sftp" << QJsonObject{{"host", "same.invalid"}} << "host" << "same.invalid" << false;
    }
    void editedOptionValueAsksBeforeItGoes() {
        QFETCH(QString, remote);
        QFETCH(QString, type);
        QFETCH(QJsonObject, saved);
        QFETCH(QString, option);
        QFETCH(QString, typed);
        QFETCH(bool, asks);
        const QString savedValue = saved.value(option).toString();
        createDirect(remote, type, saved);
        QCOMPARE(stored(remote, option), savedValue);
        QPointer<RemoteConfigDialog> d = RemoteConfigDialog::show(t().editRemote(), remote);
        QSignalSpy loaded(d.data(), &RemoteConfigDialog::editLoaded);
        QVERIFY(loaded.wait(30000));
        QCOMPARE(d->selectedProvider().name, type);
        d->window()->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == d->window());
        press(d, "nextButton");
        QCOMPARE(d->currentPage(), 2);
        QVERIFY(d->isOptionShown(option));
        QLineEdit* edit = field(d, option);
        QVERIFY(edit);
        QCOMPARE(edit->text(), savedValue);
        d->findChild<QWidget*>(QStringLiteral("nextButton"))->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 60 && QApplication::focusWidget() != edit; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), edit);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), typed);

        // Escape as typed in the window (its events handled, as a user's are).
        QWindow* window = d->window()->windowHandle();
        QTest::keyClick(window, Qt::Key_Escape);
        if (!asks) {
            QTRY_VERIFY(!d);
            QVERIFY(!question());
            QCOMPARE(stored(remote, option), savedValue);
            return;
        }
        // Either the question comes or the wizard (and the typed value) is gone.
        QTRY_VERIFY(question() || !d);
        QVERIFY2(d, "the wizard closed without asking");
        QTRY_VERIFY(QApplication::focusWidget() && question()->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!question());
        QVERIFY(d);
        QCOMPARE(d->currentPage(), 2);
        QCOMPARE(field(d, option)->text(), typed);
        // Closed on purpose: the question answered with Discard; nothing is saved.
        DialogHost::instance().setNextAnswer(true);
        press(d, "closeButton");
        QTRY_VERIFY(!d);
        QCOMPARE(stored(remote, option), savedValue);
    }

    void editSendsClearedNegatedOptionEmpty() {
        createDirect(QStringLiteral("bucket"), QStringLiteral("s3"),
                     {{QStringLiteral("provider"), QStringLiteral("Minio")},
                      {QStringLiteral("acl"), QStringLiteral("private")},
                      {QStringLiteral("endpoint"), QStringLiteral("http://127.0.0.1:9")}});
        QCOMPARE(stored(QStringLiteral("bucket"), QStringLiteral("acl")), QStringLiteral("private"));
        QPointer<RemoteConfigDialog> d = RemoteConfigDialog::show(t().editRemote(), QStringLiteral("bucket"));
        QSignalSpy loaded(d.data(), &RemoteConfigDialog::editLoaded);
        QVERIFY(loaded.wait(30000));
        QCOMPARE(d->providerValue(), QStringLiteral("Minio"));
        QVERIFY(d->isOptionShown(QStringLiteral("acl"))); // "!Storj,Cloudflare"
        field(d, QStringLiteral("acl"))->clear();
        d->goToPage(4);
        QSignalSpy finished(d.data(), &RemoteConfigDialog::saveFinished);
        press(d, "saveButton");
        QVERIFY(finished.wait(30000));
        QVERIFY(finished.first().first().toBool());
        QVERIFY(stored(QStringLiteral("bucket"), QStringLiteral("acl")).isEmpty());
        QCOMPARE(stored(QStringLiteral("bucket"), QStringLiteral("endpoint")),
                 QStringLiteral("http://127.0.0.1:9"));
    }

    // Opens the wizard on a saved remote, walks to the Save page with the
    // buttons and saves; true when the save succeeded.
    bool saveUntouched(const QString& name, const std::function<void(RemoteConfigDialog*)>& edit = {}) {
        QPointer<RemoteConfigDialog> d = RemoteConfigDialog::show(t().editRemote(), name);
        QSignalSpy loaded(d.data(), &RemoteConfigDialog::editLoaded);
        if (!loaded.wait(30000)) return false;
        press(d, "nextButton");
        if (edit) edit(d);
        press(d, "nextButton");
        press(d, "nextButton");
        if (d->currentPage() != 4 || !d->isReady()) return false;
        QSignalSpy finished(d.data(), &RemoteConfigDialog::saveFinished);
        press(d, "saveButton");
        return finished.wait(30000) && finished.first().first().toBool();
    }
    // The rclone program's output for `args`, run afresh with the server's file;
    // what it said on standard error is shown when it failed.
    QByteArray rclone(const QStringList& args) {
        QByteArray errors;
        int code = -1;
        const QByteArray out = m_server->runRclone(args, &code, &errors);
        if (code != 0)
            qWarning().noquote() << "rclone" << args << "ended with" << code << "and said:" << errors;
        return out;
    }
    QString revealed(const QString& remote, const QString& key) {
        QString problem;
        const QString clear = m_server->reveal(stored(remote, key), &problem);
        if (!problem.isEmpty())
            qWarning().noquote() << problem;
        return clear;
    }
    QStringList listedRemotes() {
        return QString::fromUtf8(rclone({QStringLiteral("listremotes")})).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // A crypt remote over a local folder keeps decrypting its files after an
    // edit that changed nothing: its two passwords are not obscured again.
    void untouchedEditKeepsCryptReadable() {
        QTemporaryDir store, source;
        QByteArray data;
        for (int i = 0; i < 70000; ++i)
            data.append(char((i * 7919) % 251));
        QVERIFY(rctest::writeFile(source.path() + QStringLiteral("/plain.bin"), data));
        const auto created = m_server->call(
            QStringLiteral("config/create"),
            {{QStringLiteral("name"), QStringLiteral("vault")},
             {QStringLiteral("type"), QStringLiteral("crypt")},
             {QStringLiteral("parameters"), QJsonObject{{QStringLiteral("remote"), store.path()},
                                                        {QStringLiteral("password"), QStringLiteral("correct horse")},
                                                        {QStringLiteral("password2"), QStringLiteral("pepper")}}},
             {QStringLiteral("opt"), QJsonObject{{QStringLiteral("obscure"), true}}}});
        QCOMPARE(created.status, 200);
        const auto copied = m_server->call(QStringLiteral("operations/copyfile"),
                                           {{QStringLiteral("srcFs"), source.path()},
                                            {QStringLiteral("srcRemote"), QStringLiteral("plain.bin")},
                                            {QStringLiteral("dstFs"), QStringLiteral("vault:")},
                                            {QStringLiteral("dstRemote"), QStringLiteral("plain.bin")}});
        QCOMPARE(copied.status, 200);
        QVERIFY(QDir(store.path()).entryList(QDir::Files).size() == 1); // stored encrypted
        QVERIFY(!QFile::exists(store.path() + QStringLiteral("/plain.bin")));
        const QString password = stored(QStringLiteral("vault"), QStringLiteral("password"));
        const QString password2 = stored(QStringLiteral("vault"), QStringLiteral("password2"));

        QVERIFY(saveUntouched(QStringLiteral("vault")));
        QCOMPARE(revealed(QStringLiteral("vault"), QStringLiteral("password")), QStringLiteral("correct horse"));
        QCOMPARE(revealed(QStringLiteral("vault"), QStringLiteral("password2")), QStringLiteral("pepper"));
        QCOMPARE(stored(QStringLiteral("vault"), QStringLiteral("password")), password);
        QCOMPARE(stored(QStringLiteral("vault"), QStringLiteral("password2")), password2);
        const QByteArray back = rclone({QStringLiteral("cat"), QStringLiteral("vault:plain.bin")});
        QCOMPARE(back.size(), data.size());
        QVERIFY(back == data);
    }

    // An sftp password reveals to what was typed after an edit that left it
    // alone, and to the new text after one that retyped it.
    void sftpPasswordSurvivesEdits() {
        const auto created = m_server->call(
            QStringLiteral("config/create"),
            {{QStringLiteral("name"), QStringLiteral("sf")},
             {QStringLiteral("type"), QStringLiteral("sftp")},
             {QStringLiteral("parameters"), QJsonObject{{QStringLiteral("host"), QStringLiteral("sf.invalid")},
                                                        {QStringLiteral("pass"), QStringLiteral("typed secret")}}},
             {QStringLiteral("opt"), QJsonObject{{QStringLiteral("obscure"), true}}}});
        QCOMPARE(created.status, 200);
        QCOMPARE(revealed(QStringLiteral("sf"), QStringLiteral("pass")), QStringLiteral("typed secret"));

        // Untouched, with another option changed on the way.
        QVERIFY(saveUntouched(QStringLiteral("sf"), [this](RemoteConfigDialog* d) {
            QLineEdit* pass = field(d, QStringLiteral("pass"));
            QVERIFY(pass && !pass->text().isEmpty()); // the stored value, masked
            QCOMPARE(pass->echoMode(), QLineEdit::Password);
            QTest::keyClicks(field(d, QStringLiteral("host")), QStringLiteral("x"));
        }));
        QCOMPARE(stored(QStringLiteral("sf"), QStringLiteral("host")), QStringLiteral("sf.invalidx"));
        QCOMPARE(revealed(QStringLiteral("sf"), QStringLiteral("pass")), QStringLiteral("typed secret"));

        // Retyped: the new text, obscured once.
        QVERIFY(saveUntouched(QStringLiteral("sf"), [this](RemoteConfigDialog* d) {
            QLineEdit* pass = field(d, QStringLiteral("pass"));
            pass->setFocus();
            pass->selectAll();
            QTest::keyClick(pass, Qt::Key_Backspace);
            QTest::keyClicks(pass, QStringLiteral("n3w s3cret"));
        }));
        QCOMPARE(revealed(QStringLiteral("sf"), QStringLiteral("pass")), QStringLiteral("n3w s3cret"));
        // And untouched once more after that.
        QVERIFY(saveUntouched(QStringLiteral("sf")));
        QCOMPARE(revealed(QStringLiteral("sf"), QStringLiteral("pass")), QStringLiteral("n3w s3cret"));
    }

    void existingNameRefused() {
        createDirect(QStringLiteral("dup"), QStringLiteral("sftp"),
                     {{QStringLiteral("host"), QStringLiteral("first.invalid")}});
        QPointer<RemoteConfigDialog> d = RemoteConfigDialog::show(t().newRemote());
        selectProvider(d, QStringLiteral("sftp"));
        field(d, QStringLiteral("host"))->setText(QStringLiteral("second.invalid"));
        d->findChild<LabeledField*>(QStringLiteral("nameField"))->edit()->setText(QStringLiteral("dup"));
        d->goToPage(4);
        QSignalSpy finished(d.data(), &RemoteConfigDialog::saveFinished);
        press(d, "saveButton");
        QVERIFY(finished.wait(30000));
        QVERIFY(!finished.first().first().toBool());
        QVERIFY(d); // stays open, values kept
        QCOMPARE(d->currentPage(), 4);
        QCOMPARE(field(d, QStringLiteral("host"))->text(), QStringLiteral("second.invalid"));
        // The catalog's refusal, in the language in force.
        QVERIFY2(topAlertText().contains(t().createAsAliasFailedAlreadyExists()), qPrintable(topAlertText()));
        QCOMPARE(stored(QStringLiteral("dup"), QStringLiteral("host")), QStringLiteral("first.invalid"));
    }

    void rcloneRefusalShown() {
        // A server that says it is a newer rclone (which takes "+") but refuses
        // the name as 1.60 does: the wizard lets the name through, and rclone's
        // refusal reaches the user.
        RcProxy proxy(m_server->address());
        QVERIFY(proxy.listen());
        proxy.setRule([](const RcProxy::Request& r) {
            RcProxy::Answer a;
            if (r.path == "/core/version") {
                a.status = 200;
                a.body = R"({"version":"v1.65.0","decomposed":[1,65,0],"os":"linux"})";
            }
            return a;
        });
        ConnectionInfo::Fields f;
        f.displayName = QStringLiteral("newer");
        f.remoteAddress = proxy.address().chopped(1);
        f.userName = m_server->user();
        f.password = m_server->pass();
        f.useAccount = true;
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
        QPointer<RemoteConfigDialog> d = RemoteConfigDialog::show(t().newRemote());
        selectProvider(d, QStringLiteral("sftp"));
        field(d, QStringLiteral("host"))->setText(QStringLiteral("h.invalid"));
        QTRY_VERIFY(proxy.receivedCount("/core/version") > 0);
        // rclone 1.60 takes ASCII letters only and refuses "+" (newer ones take it).
        d->findChild<LabeledField*>(QStringLiteral("nameField"))->edit()->setText(QStringLiteral("bad+name"));
        d->goToPage(4);
        QSignalSpy finished(d.data(), &RemoteConfigDialog::saveFinished);
        press(d, "saveButton");
        QVERIFY(finished.wait(30000));
        QVERIFY(!finished.first().first().toBool());
        const QString shown = topAlertText();
        QVERIFY2(shown.contains(QLatin1String("invalid characters")), qPrintable(shown));
        pressAlertButton();
        // A second Save sends the request again.
        QSignalSpy again(d.data(), &RemoteConfigDialog::saveFinished);
        press(d, "saveButton");
        QVERIFY(again.wait(30000));
        QVERIFY(topAlertText().contains(QLatin1String("invalid characters")));
    }

    // rclone takes the remote, but the read back that checks the save fails:
    // the wizard closes as after a save, and an alert says that whether rclone
    // saved the remote could not be checked, and why.
    void aSaveThatCouldNotBeCheckedClosesAndSaysSo() {
        RcProxy proxy(m_server->address());
        QVERIFY(proxy.listen());
        bool created = false;
        proxy.setRule([&created](const RcProxy::Request& r) {
            RcProxy::Answer a;
            if (r.path == "/config/create")
                created = true;
            else if (created && r.path == "/config/get") {
                a.status = 500;
                a.body = R"({"error":"read back refused"})";
            }
            return a;
        });
        ConnectionController::instance().replaceSelectionForTests(
            rctest::connectionTo(*m_server, false, proxy.address().chopped(1)));
        int added = 0;
        QPointer<RemoteConfigDialog> d =
            RemoteConfigDialog::show(t().newRemote(), std::nullopt, [&] { ++added; });
        selectProvider(d, QStringLiteral("memory"));
        d->findChild<LabeledField*>(QStringLiteral("nameField"))->edit()->setText(QStringLiteral("unchecked"));
        d->goToPage(4);
        QVERIFY(d->isReady());
        press(d, "saveButton");
        QTRY_VERIFY_WITH_TIMEOUT(!d, 30000);  // closed: the save itself did not fail
        QCOMPARE(added, 1);
        QCOMPARE(stored(QStringLiteral("unchecked"), QStringLiteral("type")), QStringLiteral("memory"));
        QTRY_VERIFY(!topAlertText().isEmpty());
        const QString marker(QChar(0x1));
        const QString words = t().remoteSaveNotChecked(QStringLiteral("unchecked"), marker);
        QVERIFY2(topAlertText().startsWith(words.section(marker, 0, 0)), qPrintable(topAlertText()));
        QVERIFY2(topAlertText().contains(QLatin1String("read back refused")), qPrintable(topAlertText()));
        pressAlertButton();
        QTRY_VERIFY(DialogHost::instance().openDialogs().isEmpty());
    }

    // --- The remote's name ------------------------------------------------------

    // The rclone of these tests (1.60) refuses "+", "@" and letters beyond A to
    // Z in remote names: the Name page says so, naming the character and the
    // rclone, and the wizard goes no further; nothing is written.
    void namesThisRcloneRefusesAreRefusedOnTheNamePage_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refused");
        QTest::newRow("plus") << "bad+name" << "+";
        QTest::newRow("at") << "me@home" << "@";
        QTest::newRow("umlaut") << "Über" << "Ü";
    }
    void namesThisRcloneRefusesAreRefusedOnTheNamePage() {
        QFETCH(QString, name);
        QFETCH(QString, refused);
        const QJsonObject version = m_server->call(QStringLiteral("core/version")).body;
        const QJsonArray parts = version.value(QStringLiteral("decomposed")).toArray();
        QVERIFY(parts.size() >= 2);
        if (parts[0].toInt() > 1 || parts[1].toInt() >= 61)
            QSKIP("this rclone takes the name");
        const QString reason = t().remoteNameInvalidCharacterForVersion(refused, version.value(QStringLiteral("version")).toString());
        QPointer<RemoteConfigDialog> d = RemoteConfigDialog::show(t().newRemote());
        selectProvider(d, QStringLiteral("local"));
        press(d, "nextButton");
        press(d, "nextButton");
        QCOMPARE(d->currentPage(), 3);
        auto* nameField = d->findChild<LabeledField*>(QStringLiteral("nameField"));
        nameField->edit()->setFocus();
        QTest::keyClicks(nameField->edit(), name);
        QCOMPARE(d->remoteName(), name);
        // The reason shows once the wizard knows the rclone's version.
        QTRY_COMPARE(nameField->error(), reason);
        // The (i) beside the name gives this rclone's rule: no "+" and "@".
        auto* info = d->findChild<QLabel*>(QStringLiteral("nameInfo"));
        QVERIFY(info);
        QVERIFY2(info->toolTip().startsWith(QStringLiteral("With rclone ") + version.value(QStringLiteral("version")).toString()),
                 qPrintable(info->toolTip()));
        QVERIFY2(!info->toolTip().contains(QLatin1Char('+')) && !info->toolTip().contains(QLatin1Char('@')),
                 qPrintable(info->toolTip()));
        QVERIFY(!d->checkComplete(3));
        press(d, "nextButton");
        QSignalSpy finished(d.data(), &RemoteConfigDialog::saveFinished);
        press(d, "saveButton"); // does nothing
        QVERIFY(!d->isReady());
        QVERIFY(finished.isEmpty());
        QVERIFY(!listedRemotes().contains(name + QLatin1Char(':')));
    }

    // Names typed on the Name page: rclone's rule is checked before anything is
    // sent, with the reason on the page; a name the wizard lets through is
    // written and read back by rclone exactly as typed.
    void remoteNamesFollowRclonesRule_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason"); // "" for a name that is saved
        QTest::newRow("plain") << "edge" << "";
        QTest::newRow("inner space") << "my edge 2" << "";
        QTest::newRow("dot, dash, underscore") << "a.b_c-d" << "";
        QTest::newRow("dash at the end") << "edge-" << "";
        QTest::newRow("spaces round") << " edge " << t().remoteNameSpaceAtEdge();
        QTest::newRow("space before") << " edge" << t().remoteNameSpaceAtEdge();
        QTest::newRow("space after") << "edge " << t().remoteNameSpaceAtEdge();
        QTest::newRow("spaces only") << "   " << t().remoteNameSpaceAtEdge();
        QTest::newRow("dash first") << "-edge" << t().remoteNameStartsWithDash();
        QTest::newRow("slash") << "a/b" << t().remoteNameInvalidCharacter(QStringLiteral("/"));
        QTest::newRow("colon") << "a:b" << t().remoteNameInvalidCharacter(QStringLiteral(":"));
        QTest::newRow("bracket") << "[a" << t().remoteNameInvalidCharacter(QStringLiteral("["));
        QTest::newRow("tab") << "a\tb" << t().remoteNameInvalidCharacter(QStringLiteral("U+0009"));
    }
    void remoteNamesFollowRclonesRule() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QPointer<RemoteConfigDialog> d = RemoteConfigDialog::show(t().newRemote());
        selectProvider(d, QStringLiteral("local"));
        press(d, "nextButton");
        press(d, "nextButton");
        QCOMPARE(d->currentPage(), 3);
        auto* nameField = d->findChild<LabeledField*>(QStringLiteral("nameField"));
        nameField->edit()->setFocus();
        if (name.contains(QLatin1Char('\t')))
            nameField->edit()->insert(name); // pasted: a typed Tab moves the focus
        else
            QTest::keyClicks(nameField->edit(), name);
        QCOMPARE(d->remoteName(), name);
        QCOMPARE(nameField->error(), reason);
        QCOMPARE(d->checkComplete(3), reason.isEmpty());
        press(d, "nextButton");
        QCOMPARE(d->currentPage(), 4);
        QSignalSpy finished(d.data(), &RemoteConfigDialog::saveFinished);
        if (!reason.isEmpty()) {
            QVERIFY(!d->isReady());
            // The Save page names the field and says why.
            QStringList texts;
            for (QLabel* l : d->findChild<QWidget*>(QStringLiteral("savePage"))->findChildren<QLabel*>())
                texts << l->text();
            QVERIFY2(texts.contains(reason), qPrintable(texts.join(QLatin1Char('|'))));
            press(d, "saveButton"); // does nothing
            QVERIFY(!d->isLoading());
            QVERIFY(finished.isEmpty());
            QVERIFY(d);
            const QStringList listed = listedRemotes();
            QVERIFY(!listed.contains(name + QLatin1Char(':')));
            QVERIFY(!listed.contains(name.trimmed() + QLatin1Char(':')));
            return;
        }
        QVERIFY(d->isReady());
        press(d, "saveButton");
        QTRY_VERIFY_WITH_TIMEOUT(!d, 30000);
        // rclone reads the name back exactly as typed.
        const QStringList listed = listedRemotes();
        QVERIFY2(listed.contains(name + QLatin1Char(':')), qPrintable(listed.join(QLatin1Char('|'))));
        QVERIFY(FetchRemoteList::instance().getRemoteItem(name));
        m_server->call(QStringLiteral("config/delete"), {{QStringLiteral("name"), name}});
    }

    // --- The filter rule and the options page ---------------------------------

    void filterRuleOverRcloneFilters_data() {
        QTest::addColumn<QString>("option"); // an s3 option and the filter it carries in rclone's list
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("applies");
        QTest::newRow("positive, listed") << "storage_class"
                                          << "AWS"
                                          << "AWS" << true;
        QTest::newRow("positive, other") << "storage_class"
                                         << "AWS"
                                         << "Minio" << false;
        QTest::newRow("positive, empty value") << "storage_class"
                                               << "AWS"
                                               << "" << false;
        QTest::newRow("two values, first") << "acl"
                                           << "!Storj,Cloudflare"
                                           << "Storj" << false;
        QTest::newRow("two values, second") << "acl"
                                            << "!Storj,Cloudflare"
                                            << "Cloudflare" << false;
        QTest::newRow("negated, other") << "acl"
                                        << "!Storj,Cloudflare"
                                        << "Minio" << true;
        QTest::newRow("negated, empty value") << "acl"
                                              << "!Storj,Cloudflare"
                                              << "" << true;
        QTest::newRow("list, member") << "server_side_encryption"
                                      << "AWS,Ceph,ChinaMobile,Minio"
                                      << "Ceph" << true;
        QTest::newRow("list, case counts") << "server_side_encryption"
                                           << "AWS,Ceph,ChinaMobile,Minio"
                                           << "ceph" << false;
        QTest::newRow("list, no trimming") << "server_side_encryption"
                                           << "AWS,Ceph,ChinaMobile,Minio"
                                           << " Ceph" << false;
        QTest::newRow("no filter") << "env_auth"
                                   << ""
                                   << "" << true;
    }
    void filterRuleOverRcloneFilters() {
        QFETCH(QString, option);
        QFETCH(QString, filter);
        QFETCH(QString, value);
        QFETCH(bool, applies);
        // The filter as rclone's own list gives it.
        const ProviderItem* s3 = Providers::instance().provider(QStringLiteral("s3"));
        QVERIFY(s3);
        std::optional<QString> real;
        bool found = false;
        for (const Option& o : s3->options)
            if (o.name == option && o.provider.value_or(QString()) == filter) {
                real = o.provider;
                found = true;
            }
        QVERIFY2(found, qPrintable(option + QLatin1Char(' ') + filter));
        QCOMPARE(shouldShowOption(real, value), applies);
        // The save rule agrees: a changed option with a text is sent exactly when it applies.
        ProviderItem p = ProviderItem::copy(*s3);
        p.option(QStringLiteral("provider"))->text = value;
        for (Option& o : p.options)
            if (o.name == option && o.provider == real) {
                o.text = QStringLiteral("x");
                o.changed = true;
            }
        const bool sent = RemoteController::buildParameters(p).values.contains(option.toStdString());
        QCOMPARE(sent, applies);
    }

    // A wizard opened before rclone's provider list arrived (just after the
    // program started) shows the list when it comes, filtered by what was typed.
    void providersThatArriveLaterAreListed() {
        Providers::instance().replaceForTests({});
        QPointer<RemoteConfigDialog> d = RemoteConfigDialog::show(t().newRemote());
        QVERIFY(d->shownProviderNames().isEmpty());
        QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("searchField")), QStringLiteral("sftp"));
        Providers::instance().replaceForTests(m_realProviders);
        QVERIFY(d->shownProviderNames().contains(QStringLiteral("sftp")));
        QVERIFY(!d->shownProviderNames().contains(QStringLiteral("s3")));
        QCOMPARE(d->providerList()->model()->rowCount(), d->shownProviderNames().size());
        selectProvider(d, QStringLiteral("sftp"));
        QCOMPARE(d->selectedProvider().name, QStringLiteral("sftp"));
        QVERIFY(field(d, QStringLiteral("host")));
        uitest::closeAllDialogs();

        // Editing: the remote's backend and settings are shown once the list comes.
        createDirect(QStringLiteral("late"), QStringLiteral("sftp"), {{QStringLiteral("host"), QStringLiteral("h.invalid")}});
        Providers::instance().replaceForTests({});
        QPointer<RemoteConfigDialog> e = RemoteConfigDialog::show(t().editRemote(), QStringLiteral("late"));
        QSignalSpy loaded(e.data(), &RemoteConfigDialog::editLoaded);
        QVERIFY(loaded.wait(30000));
        QVERIFY(e->selectedProvider().name.isEmpty());
        Providers::instance().replaceForTests(m_realProviders);
        QTRY_COMPARE(e->selectedProvider().name, QStringLiteral("sftp"));
        QTRY_COMPARE(field(e, QStringLiteral("host"))->text(), QStringLiteral("h.invalid"));
    }

    // rclone refused the provider list: the wizard says why where the list
    // would be, and Try again loads it (here once rclone answers again).
    void aProviderListThatCouldNotBeReadIsSaidWithTryAgain() {
        RcProxy proxy(m_server->address());
        QVERIFY(proxy.listen());
        ConnectionController::instance().replaceSelectionForTests(rctest::connectionTo(*m_server, false, proxy.address()));
        const int refusing = proxy.addFault({.kind = RcProxy::FaultKind::status,
                                             .paths = {"/config/providers"},
                                             .status = 500,
                                             .body = R"({"error":"providers broken","status":500})"});
        Providers::instance().replaceForTests({});
        QCoro::waitFor(Providers::instance().fetchProviders());
        QVERIFY(Providers::instance().providers().isEmpty());

        QPointer<RemoteConfigDialog> d = RemoteConfigDialog::show(t().newRemote());
        QVERIFY(d->shownProviderNames().isEmpty());
        auto* failed = d->findChild<QLabel*>(QStringLiteral("loadFailedText"));
        QVERIFY(failed);
        QTRY_VERIFY(failed->isVisible());
        QCOMPARE(failed->text(), t().providersUnreadable(QStringLiteral("status 500: providers broken")));

        // Tried again while rclone still refuses: said again.
        press(d, "tryAgainButton");
        QTRY_COMPARE(proxy.receivedCount("/config/providers"), 2);
        QTRY_VERIFY(failed->isVisible());
        QVERIFY(d->shownProviderNames().isEmpty());

        proxy.removeFault(refusing);
        press(d, "tryAgainButton");
        QTRY_VERIFY_WITH_TIMEOUT(d->shownProviderNames().contains(QStringLiteral("sftp")), 30000);
        QVERIFY(!failed->isVisible());
        selectProvider(d, QStringLiteral("sftp"));
        QVERIFY(field(d, QStringLiteral("host")));
    }

    // The remote to edit whose settings rclone refuses: nothing is shown as
    // its settings, the wizard says why, and Try again reads them.
    void aRemoteToEditThatCouldNotBeReadIsSaidWithTryAgain() {
        createDirect(QStringLiteral("unread"), QStringLiteral("sftp"), {{QStringLiteral("host"), QStringLiteral("u.invalid")}});
        RcProxy proxy(m_server->address());
        QVERIFY(proxy.listen());
        ConnectionController::instance().replaceSelectionForTests(rctest::connectionTo(*m_server, false, proxy.address()));
        const int refusing = proxy.addFault({.kind = RcProxy::FaultKind::status,
                                             .paths = {"/config/get"},
                                             .status = 500,
                                             .body = R"({"error":"config unreadable","status":500})"});
        QPointer<RemoteConfigDialog> d = RemoteConfigDialog::show(t().editRemote(), QStringLiteral("unread"));
        QSignalSpy loaded(d.data(), &RemoteConfigDialog::editLoaded);
        QVERIFY(loaded.wait(30000));
        QVERIFY(d->selectedProvider().name.isEmpty());
        auto* failed = d->findChild<QLabel*>(QStringLiteral("loadFailedText"));
        QVERIFY(failed && failed->isVisible());
        QCOMPARE(failed->text(), t().remoteToEditUnreadable(QStringLiteral("unread"), QStringLiteral("status 500: config unreadable")));

        proxy.removeFault(refusing);
        press(d, "tryAgainButton");
        QTRY_COMPARE_WITH_TIMEOUT(d->selectedProvider().name, QStringLiteral("sftp"), 30000);
        QCOMPARE(field(d, QStringLiteral("host"))->text(), QStringLiteral("u.invalid"));
        QVERIFY(!failed->isVisible());
    }

    // The provider list scrolls up and down only: its rows are as wide as the
    // list is beside its vertical scroll bar, and no sideways bar shows.
    void theProviderListHasNoSidewaysScrollBar() {
        QPointer<RemoteConfigDialog> d = RemoteConfigDialog::show(t().newRemote());
        QListView* list = d->providerList();
        QTRY_VERIFY(list->isVisible() && list->model()->rowCount() > 10);
        QTRY_VERIFY(list->verticalScrollBar()->isVisible());
        QApplication::processEvents();
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(list->visualRect(list->model()->index(0, 0)).width(), list->viewport()->width());
    }

    void providerChoiceChangesShownOptions() {
        QPointer<RemoteConfigDialog> d = RemoteConfigDialog::show(t().newRemote());
        selectProvider(d, QStringLiteral("s3"));
        d->goToPage(2);
        QCOMPARE(d->providerValue(), QString());
        QVERIFY(!d->isOptionShown(QStringLiteral("server_side_encryption"))); // positive filter, empty value
        QVERIFY(d->isOptionShown(QStringLiteral("acl")));                     // negated filter
        QVERIFY(!d->checkComplete(2));                                        // the S3 provider is required
        // The provider's examples sheet: the choice shows Minio's options at once.
        DialogHost::instance().setNextAnswer(QStringLiteral("Minio"));
        d->openOptionSheet(QStringLiteral("provider"));
        QCOMPARE(field(d, QStringLiteral("provider"))->text(), QStringLiteral("Minio"));
        QCOMPARE(d->providerValue(), QStringLiteral("Minio"));
        QVERIFY(d->isOptionShown(QStringLiteral("server_side_encryption")));
        QVERIFY(d->selectedProvider().option(QStringLiteral("provider"))->changed);
        QVERIFY(d->checkComplete(2));
        // After the first change the catalog text replaces the fixed one.
        QCOMPARE(d->selectedProvider().option(QStringLiteral("no_check_bucket"))->changed, true);
        // Choosing the chosen row again changes nothing: what was chosen stays.
        selectProvider(d, QStringLiteral("s3"));
        QCOMPARE(field(d, QStringLiteral("provider"))->text(), QStringLiteral("Minio"));
        QCOMPARE(d->providerValue(), QStringLiteral("Minio"));
        QVERIFY(d->selectedProvider().option(QStringLiteral("provider"))->changed);
        QVERIFY(d->selectedProvider().option(QStringLiteral("no_check_bucket"))->changed);
        // A search drops the selection.
        d->findChild<QLineEdit*>(QStringLiteral("searchField"))->setText(QStringLiteral("s3"));
        QCOMPARE(d->selectedRow(), -1);
        QVERIFY(d->selectedProvider().name.isEmpty());
        d->findChild<QLineEdit*>(QStringLiteral("searchField"))->setText(QStringLiteral("zzzz-nothing"));
        QVERIFY(d->shownProviderNames().isEmpty());
    }

    void theExamplesSheetOffersTheChosenProvidersExamples() {
        // rclone 1.60's S3 "endpoint" options carry examples tagged with their
        // provider; the sheet of the shown field lists only the chosen one's.
        QPointer<RemoteConfigDialog> d = RemoteConfigDialog::show(t().newRemote());
        selectProvider(d, QStringLiteral("s3"));
        d->goToPage(2);
        DialogHost::instance().setNextAnswer(QStringLiteral("Wasabi"));
        d->openOptionSheet(QStringLiteral("provider"));
        QCOMPARE(d->providerValue(), QStringLiteral("Wasabi"));
        QVERIFY(d->isOptionShown(QStringLiteral("endpoint")));
        QAction* drop = field(d, QStringLiteral("endpoint"))->findChild<QAction*>(QStringLiteral("dropDown"));
        QVERIFY(drop && drop->isVisible());
        QSignalSpy opened(&DialogHost::instance(), &DialogHost::dialogOpened);
        drop->trigger();
        QCOMPARE(opened.size(), 1);
        auto* sheet = qobject_cast<OptionSheet*>(DialogHost::instance().topDialog());
        QVERIFY(sheet);
        QAbstractItemModel* rows = sheet->list()->model();
        QVERIFY(rows->rowCount() > 0);
        for (int i = 0; i < rows->rowCount(); ++i) {
            const QString text = rows->index(i, 0).data().toString();
            QVERIFY2(text.contains(QStringLiteral("wasabisys.com")), qPrintable(text));
        }
        sheet->choose(0);
        // The choice lands in the shown endpoint field, not in another group's.
        QCOMPARE(field(d, QStringLiteral("endpoint"))->text(), QStringLiteral("s3.wasabisys.com"));
        int filled = 0;
        for (const Option& o : d->selectedProvider().options)
            if (o.name == QLatin1String("endpoint") && o.changed)
                filled += o.text == QLatin1String("s3.wasabisys.com") &&
                          shouldShowOption(o.provider, QStringLiteral("Wasabi"));
        QCOMPARE(filled, 1);
        // Minio's endpoint has no example of its own: no drop-down that opens nothing.
        DialogHost::instance().setNextAnswer(QStringLiteral("Minio"));
        d->openOptionSheet(QStringLiteral("provider"));
        QVERIFY(d->isOptionShown(QStringLiteral("endpoint")));
        QAction* minioDrop = field(d, QStringLiteral("endpoint"))->findChild<QAction*>(QStringLiteral("dropDown"));
        QVERIFY(!minioDrop || !minioDrop->isVisible());
    }

    void trueFalseSheetAndAdvancedSwitch() {
        QPointer<RemoteConfigDialog> d = RemoteConfigDialog::show(t().newRemote());
        selectProvider(d, QStringLiteral("dropbox"));
        d->goToPage(2);
        QVERIFY(!d->isOptionShown(QStringLiteral("dropbox_business"))); // advanced
        press(d, "advancedButton");
        QVERIFY(d->advancedShown());
        QVERIFY(d->isOptionShown(QStringLiteral("dropbox_business")));
        QSignalSpy opened(&DialogHost::instance(), &DialogHost::dialogOpened);
        d->openOptionSheet(QStringLiteral("dropbox_business"));
        QCOMPARE(opened.size(), 1);
        auto* sheet = qobject_cast<OptionSheet*>(DialogHost::instance().topDialog());
        QVERIFY(sheet);
        QCOMPARE(sheet->list()->model()->rowCount(), 2);
        sheet->choose(0);
        QCOMPARE(field(d, QStringLiteral("dropbox_business"))->text(), QStringLiteral("true"));
        QVERIFY(d->selectedProvider().option(QStringLiteral("dropbox_business"))->changed);
        press(d, "advancedButton");
        QVERIFY(!d->isOptionShown(QStringLiteral("dropbox_business")));
        // Hidden, still sent.
        QVERIFY(RemoteController::buildParameters(d->selectedProvider()).values.contains("dropbox_business"));
    }

    void requiredAdvancedOptionBlocksSave() {
        Providers::instance().replaceForTests(
            {makeProvider(QStringLiteral("vault"), QStringLiteral("Test backend"),
                          {makeOption(QStringLiteral("url")),
                           makeOption(QStringLiteral("token"), /*required=*/true, /*advanced=*/true)})});
        QPointer<RemoteConfigDialog> d = RemoteConfigDialog::show(t().newRemote());
        selectProvider(d, QStringLiteral("vault"));
        d->findChild<LabeledField*>(QStringLiteral("nameField"))->edit()->setText(QStringLiteral("v"));
        d->goToPage(4);
        QVERIFY(!d->isReady());
        QVERIFY(!d->isOptionShown(QStringLiteral("token")));
        QStringList missing;
        for (QLabel* l : d->findChildren<QLabel*>(QStringLiteral("missingTitle")))
            missing << l->text();
        QCOMPARE(missing, QStringList{QStringLiteral("token")});
        Global::logger().clear();
        QSignalSpy finished(d.data(), &RemoteConfigDialog::saveFinished);
        press(d, "saveButton");
        QVERIFY(rctest::logMentions(QStringLiteral("save not okay")));
        QVERIFY(!d->isLoading());
        QCOMPARE(finished.size(), 0);
        d->setAdvancedShown(true);
        field(d, QStringLiteral("token"))->setText(QStringLiteral("abc"));
        QVERIFY(d->isReady());
    }

    // --- Busy overlay ---------------------------------------------------------

    void overlayCancelStillClosesOnLateSuccess() {
        HttpStub stub;
        HttpStub::Response created;
        created.delayMs = 1500;
        serveCreate(stub, created);
        int added = 0;
        QPointer<RemoteConfigDialog> d =
            RemoteConfigDialog::show(t().newRemote(), std::nullopt, [&] { ++added; });
        selectProvider(d, QStringLiteral("memory"));
        d->findChild<LabeledField*>(QStringLiteral("nameField"))->edit()->setText(QStringLiteral("late"));
        d->goToPage(4);
        QVERIFY(d->isReady());
        QVERIFY(d->findChild<QLabel*>(QStringLiteral("oauthNotice"))); // not the embedded connection
        press(d, "saveButton");
        QVERIFY(d->isLoading());
        BusyOverlay* overlay = d->busyOverlay();
        QVERIFY(overlay && overlay->isVisible());
        QCOMPARE(overlay->geometry(), m_window->rect()); // the whole window
        // The overlay takes clicks: an outside click does not close the wizard.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(d);
        QTest::mouseClick(overlay->cancelButton(), Qt::LeftButton);
        QVERIFY(!d->isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(stub.received().begin(), stub.received().end(),
                        [](const HttpStub::Received& r) { return r.method == "GET" && r.path == "/"; }),
            10000);
        QTRY_VERIFY_WITH_TIMEOUT(!d, 30000); // the late success still closes it
        QCOMPARE(added, 1);
    }

    // The options page by Tab: from the page's top every shown option field in
    // the provider's order, then "Show advanced options"; each takes typing.
    void optionFieldsTakeTabInOrder() {
        QPointer<RemoteConfigDialog> d = RemoteConfigDialog::show(t().newRemote());
        selectProvider(d, QStringLiteral("sftp"));
        d->goToPage(2);
        QList<QLineEdit*> shown;
        for (const Option& o : d->selectedProvider().options)
            if (d->isOptionShown(o.name) && !shown.contains(d->optionField(o.name)->edit()))
                shown << d->optionField(o.name)->edit();
        QVERIFY(shown.size() > 3);
        d->window()->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == d->window());
        // Before the first field, no nameless stop: the list's scroll area takes no focus.
        shown.first()->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), shown.first());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(!qobject_cast<QAbstractScrollArea*>(QApplication::focusWidget()));
        shown.first()->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), shown.first());
        for (int i = 1; i < shown.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), shown[i]);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
            QVERIFY(shown[i]->text().endsWith(u'x'));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), d->findChild<QWidget*>(QStringLiteral("advancedButton")));
        // Shift+Tab comes back to the last field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), shown.last());
    }

    void lateAnswerAfterCloseDoesNothing() {
        HttpStub stub;
        serveCreate(stub, {500, R"({"error":"late refusal"})", false, 1000});
        int added = 0;
        QPointer<RemoteConfigDialog> d =
            RemoteConfigDialog::show(t().newRemote(), std::nullopt, [&] { ++added; });
        selectProvider(d, QStringLiteral("memory"));
        d->findChild<LabeledField*>(QStringLiteral("nameField"))->edit()->setText(QStringLiteral("gone"));
        d->goToPage(4);
        press(d, "saveButton");
        QTest::mouseClick(d->busyOverlay()->cancelButton(), Qt::LeftButton);
        // What was typed is not saved yet: the close asks first; the user discards it.
        DialogHost::instance().setNextAnswer(true);
        press(d, "closeButton");
        QTRY_VERIFY(!d);
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(stub.received().begin(), stub.received().end(),
                        [](const HttpStub::Received& r) { return r.path.endsWith("config/create"); }),
            10000);
        QTest::qWait(1500); // past the late answer
        QCOMPARE(added, 0);
        QVERIFY(DialogHost::instance().openDialogs().isEmpty()); // no alert either
    }

    // --- Console path ---------------------------------------------------------

    void consolePath() {
        Providers::instance().replaceForTests(
            {makeProvider(QStringLiteral("iclouddrive"), QStringLiteral("iCloud Drive")),
             makeProvider(QStringLiteral("memory"), QStringLiteral("In memory"))});
        QTemporaryDir tmp;
        const QString out = tmp.filePath(QStringLiteral("args"));
        const QString script = tmp.filePath(QStringLiteral("term.sh"));
        QVERIFY(rctest::writeFile(
            script, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n").arg(out).toUtf8()));
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("NUVORA_TERMINAL", script.toUtf8());

        // Elsewhere than on the embedded connection: told to configure it on the server.
        rctest::selectServer(*m_server, false);
        QPointer<RemoteConfigDialog> d = RemoteConfigDialog::show(t().newRemote());
        selectProvider(d, QStringLiteral("iclouddrive"));
        press(d, "nextButton");
        QCOMPARE(d->currentPage(), 1);
        QCOMPARE(topAlertText(), t().configureRemoteOnServer());
        pressAlertButton();
        QTest::qWait(300);
        QVERIFY(!QFile::exists(out));

        // The embedded connection: a console with our rclone's "config".
        rctest::selectServer(*m_server, true);
        int added = 0;
        d = RemoteConfigDialog::show(t().newRemote(), std::nullopt, [&] { ++added; });
        d->findChild<QLineEdit*>(QStringLiteral("searchField"))->setText(QStringLiteral("icloud"));
        selectProvider(d, QStringLiteral("iclouddrive"));
        QVERIFY(d->findChild<QLabel*>(QStringLiteral("icloudNotice"))->isVisible());
        press(d, "nextButton");
        QCOMPARE(topAlertText(), t().clickOkWhenYouHaveCompletedTheConfiguration());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out) && !rctest::readFile(out).isEmpty(), 10000);
        const QStringList args =
            QString::fromUtf8(rctest::readFile(out)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const int config = int(args.indexOf(QStringLiteral("config")));
        QVERIFY2(config > 0, qPrintable(args.join(QLatin1Char(' '))));
        QVERIFY(args[config - 1].endsWith(QLatin1String("rclone")));
        pressAlertButton();
        QTRY_VERIFY(!d);
        QCOMPARE(added, 1);
        qunsetenv("NUVORA_TERMINAL");
    }

    // --- Pictures -------------------------------------------------------------

private:
    // The chosen provider's round mark stands out 3:1 from the list, and the
    // titles of the steps not yet reached read 4.5:1 (they are dimmed, not faint).
    void verifyMarksOfThePickingPage(RemoteConfigDialog* d) {
        QListView* list = d->providerList();
        QModelIndex chosen;
        for (int r = 0; r < list->model()->rowCount() && !chosen.isValid(); ++r)
            if (list->model()->index(r, 0).data(ProviderListModel::SelectedRole).toBool())
                chosen = list->model()->index(r, 0);
        QVERIFY(chosen.isValid());
        list->scrollTo(chosen);
        QApplication::processEvents();
        const QRect row = list->visualRect(chosen);
        const QRect radio(row.left() + 12, row.center().y() - 11, 22, 22);
        const double mark = uitest::drawnContrast(m_window.get(), list->viewport(), radio);
        QVERIFY2(mark >= 3.0, qPrintable(QStringLiteral("chosen provider's mark: %1:1").arg(mark)));
        // Its description, the second line beside the icon, reads 4.5:1 on the list.
        const QRect description(row.left() + 92, row.center().y() + 2, 120, row.height() / 2 - 10);
        const double descriptionContrast = uitest::drawnContrast(m_window.get(), list->viewport(), description);
        QVERIFY2(descriptionContrast >= 4.5,
                 qPrintable(QStringLiteral("chosen provider's description: %1:1").arg(descriptionContrast)));
        WizardStepIndicator* steps = d->stepIndicator();
        // The current step's digit reads 4.5:1 on its circle (inside the circle's edge).
        QCOMPARE(steps->current(), 1);
        const QRect digit = steps->circleRect(1).toAlignedRect().adjusted(5, 5, -5, -5);
        const double digitContrast = uitest::drawnContrast(m_window.get(), steps, digit);
        QVERIFY2(digitContrast >= 4.5, qPrintable(QStringLiteral("current step's digit: %1:1").arg(digitContrast)));
        for (int s = 2; s <= 4; ++s) {
            // A strip that lies inside the title whatever its length (the circle,
            // 26 px and a gap of 8, comes first and the pair is centred).
            const QRect area = steps->stepRect(s);
            const QRect strip(area.center().x() + 18, area.top() + 8, 8, area.height() - 16);
            const double title = uitest::drawnContrast(m_window.get(), steps, strip);
            QVERIFY2(title >= 4.5, qPrintable(QStringLiteral("step %1's title: %2:1").arg(s).arg(title)));
        }
    }

private slots:
    void grabs_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("german");
        QTest::newRow("light-en") << false << false;
        QTest::newRow("dark-en") << true << false;
        QTest::newRow("light-de") << false << true;
        QTest::newRow("dark-de") << true << true;
    }
    void grabs() {
        QFETCH(bool, dark);
        QFETCH(bool, german);
        useTheme(dark);
        AppLanguage::instance().setApplicationLocale(german
                                                         ? QLocale(QLocale::German, QLocale::Germany)
                                                         : QLocale(QLocale::English, QLocale::UnitedStates));
        const auto restore = qScopeGuard([] {
            useTheme(false);
            AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        });
        m_window->setPalette(AppTheme::current().palette());
        QPointer<RemoteConfigDialog> d = RemoteConfigDialog::show(t().newRemote());
        selectProvider(d, QStringLiteral("sftp"));
        field(d, QStringLiteral("user"))->setText(QStringLiteral("bob"));
        for (int page = 1; page <= 4; ++page) {
            d->goToPage(page);
            QApplication::processEvents();
            QVERIFY(m_window->grab().save(
                grabDir() +
                QStringLiteral("/remote-wizard-%1-page%2.png").arg(QTest::currentDataTag()).arg(page)));
            VERIFY_READABLE(m_window.get());
            if (page == 1) {
                verifyMarksOfThePickingPage(d);
                if (QTest::currentTestFailed())
                    return;
            }
        }
        // A name rclone would change: the reason under the field and on the Save page.
        d->findChild<LabeledField*>(QStringLiteral("nameField"))->edit()->setText(QStringLiteral(" edge"));
        for (int page = 3; page <= 4; ++page) {
            d->goToPage(page);
            QApplication::processEvents();
            QVERIFY(m_window->grab().save(
                grabDir() +
                QStringLiteral("/remote-wizard-%1-page%2-badname.png").arg(QTest::currentDataTag()).arg(page)));
            VERIFY_READABLE(m_window.get());
        }
    }
};

QTEST_MAIN(TestRemoteConfigDialog)
#include "tst_remote_config_dialog.moc"
