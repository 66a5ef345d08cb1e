// A user opens an encrypted remote in the remote manager, edits it without
// touching anything, saves, and still reads the files; then deletes the remote,
// which removes only its settings, never the files it held.
// A user editing a remote chooses its provider again by keys (Space, then
// Return, on the row already chosen): nothing changes, and Save writes the
// stored settings and secrets back as they were.
#include "controller/fetch_remote_list.h"
#include "l10n/app_localizations.h"
#include "support/rclone_server.h"
#include "support/ui/journey.h"
#include "view/explorer/explorer_panel_view.h"
#include "view/remote/remote_config_dialog.h"
#include "view/remote/remote_panel.h"
#include "view/remote/remote_wizard_widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroTask>
#include <QFile>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTest>
#include <QToolButton>

class TestJourneyRemoteEdit : public JourneyTest {
    Q_OBJECT

    // The card of `name` in the open remote manager, or null.
    static RemotePanel* cardOf(QWidget* manager, const QString& name) {
        for (RemotePanel* card : manager->findChildren<RemotePanel*>())
            if (card->isVisible() && card->remote() && card->remote()->currentRemoteName == name)
                return card;
        return nullptr;
    }

    // Copies `remote:file` out through rclone into the data folder's "out" and
    // returns its bytes (empty when it could not be read).
    QByteArray readThrough(const QString& remote, const QString& file) {
        const QString outDir = j->localPath(QStringLiteral("out"));
        QFile::remove(outDir + QLatin1Char('/') + file);
        const RcloneServer::Reply r = j->server().call(QStringLiteral("operations/copyfile"),
                                                       {{QStringLiteral("srcFs"), remote + QLatin1Char(':')},
                                                        {QStringLiteral("srcRemote"), file},
                                                        {QStringLiteral("dstFs"), outDir},
                                                        {QStringLiteral("dstRemote"), file}});
        if (r.status != 200)
            return {};
        return j->readBytes(QStringLiteral("out/") + file);
    }

    QWidget* openManager() {
        if (!j->clickRibbonCommand(AppLocalizations::current().remoteManagerMenuBar()))
            return nullptr;
        return j->waitForDialog(QStringLiteral("remoteManagerDialog"));
    }

private slots:
    void choosingTheChosenProviderAgainKeepsTheStoredSettings() {
        // An encrypted remote whose optional settings differ from rclone's
        // defaults (names not encrypted, folders not either), with both
        // passwords, made as a user of rclone would have made it.
        QVERIFY(j->makeFolder(QStringLiteral("kept")));
        const RcloneServer::Reply made = j->server().call(
            QStringLiteral("config/create"),
            {{QStringLiteral("name"), QStringLiteral("kept")},
             {QStringLiteral("type"), QStringLiteral("crypt")},
             {QStringLiteral("parameters"),
              QJsonObject{{QStringLiteral("remote"), j->localPath(QStringLiteral("kept"))},
                          {QStringLiteral("filename_encryption"), QStringLiteral("off")},
                          {QStringLiteral("directory_name_encryption"), QStringLiteral("false")},
                          {QStringLiteral("password"), QStringLiteral("first secret")},
                          {QStringLiteral("password2"), QStringLiteral("second secret")}}},
             {QStringLiteral("opt"), QJsonObject{{QStringLiteral("obscure"), true}}}});
        QCOMPARE(made.status, 200);
        const RcloneServer::Reply before =
            j->server().call(QStringLiteral("config/get"), {{QStringLiteral("name"), QStringLiteral("kept")}});
        QCOMPARE(before.status, 200);
        const QString obscured = before.body.value(QStringLiteral("password")).toString();
        const QString obscured2 = before.body.value(QStringLiteral("password2")).toString();
        QVERIFY(!obscured.isEmpty() && obscured != QStringLiteral("first secret"));
        QCoro::waitFor(FetchRemoteList::instance().reload());
        QVERIFY(FetchRemoteList::instance().getRemoteItem(QStringLiteral("kept")));

        QWidget* manager = openManager();
        QVERIFY(manager);
        QVERIFY(Journey::waitFor([&] { return cardOf(manager, QStringLiteral("kept")) != nullptr; }));
        QVERIFY(Journey::click(cardOf(manager, QStringLiteral("kept"))->findChild<QAbstractButton*>(
            QStringLiteral("editButton"))));
        auto* dialog = qobject_cast<RemoteConfigDialog*>(j->waitForDialog(QStringLiteral("remoteConfigDialog")));
        QVERIFY(dialog);
        QVERIFY(Journey::waitFor([&] { return dialog->selectedProvider().name == QStringLiteral("crypt"); }));
        // The fields as stored (the passwords in rclone's obscured form).
        const auto fieldText = [dialog](const QString& option) {
            LabeledField* f = dialog->optionField(option);
            return f ? f->edit()->text() : QStringLiteral("<no field %1>").arg(option);
        };
        // What differs from the stored settings, or "".
        const auto notAsStored = [&]() -> QString {
            QStringList wrong;
            if (dialog->selectedProvider().name != QStringLiteral("crypt"))
                wrong << QStringLiteral("provider '%1'").arg(dialog->selectedProvider().name);
            const QList<std::pair<QString, QString>> stored{
                {QStringLiteral("remote"), j->localPath(QStringLiteral("kept"))},
                {QStringLiteral("filename_encryption"), QStringLiteral("off")},
                {QStringLiteral("directory_name_encryption"), QStringLiteral("false")},
                {QStringLiteral("password"), obscured},
                {QStringLiteral("password2"), obscured2}};
            for (const auto& [option, value] : stored)
                if (fieldText(option) != value)
                    wrong << QStringLiteral("%1 shows '%2'").arg(option, fieldText(option));
            return wrong.join(QStringLiteral("; "));
        };
        QVERIFY2(notAsStored().isEmpty(), qPrintable(QStringLiteral("opened: ") + notAsStored()));

        // The keys in the provider list, on the remote's provider: Space, then Return.
        QListView* list = dialog->providerList();
        QVERIFY(list);
        const int cryptRow = int(dialog->shownProviderNames().indexOf(QStringLiteral("crypt")));
        QVERIFY(cryptRow >= 0);
        QCOMPARE(list->currentIndex().row(), cryptRow);
        list->setFocus(Qt::TabFocusReason);
        QVERIFY(Journey::waitFor([list] { return list->hasFocus(); }));
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(dialog->selectedRow(), cryptRow);
        QVERIFY2(notAsStored().isEmpty(), qPrintable(QStringLiteral("after Space: ") + notAsStored()));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(dialog->selectedRow(), cryptRow);
        QVERIFY2(notAsStored().isEmpty(), qPrintable(QStringLiteral("after Return: ") + notAsStored()));

        // Next through every page (Return may have gone on to the next one), then Save.
        while (dialog->currentPage() < 4) {
            const int was = dialog->currentPage();
            QVERIFY(Journey::click(dialog->findChild<QWidget*>(QStringLiteral("nextButton"))));
            QVERIFY2(Journey::waitFor([&] { return dialog->currentPage() == was + 1; }),
                     qPrintable(QStringLiteral("Next refused on page %1").arg(was)));
        }
        QPointer<QWidget> open(dialog);
        QVERIFY(Journey::click(dialog->findChild<QWidget*>(QStringLiteral("saveButton"))));
        QVERIFY(Journey::waitFor([&] { return !open; }));

        // rclone's settings are those stored before, to the letter.
        const RcloneServer::Reply after =
            j->server().call(QStringLiteral("config/get"), {{QStringLiteral("name"), QStringLiteral("kept")}});
        QCOMPARE(after.status, 200);
        QCOMPARE(after.body.value(QStringLiteral("type")).toString(), QStringLiteral("crypt"));
        QCOMPARE(after.body.value(QStringLiteral("remote")).toString(), j->localPath(QStringLiteral("kept")));
        QCOMPARE(after.body.value(QStringLiteral("filename_encryption")).toString(), QStringLiteral("off"));
        QCOMPARE(after.body.value(QStringLiteral("directory_name_encryption")).toString(), QStringLiteral("false"));
        QString problem;
        QCOMPARE(j->server().reveal(after.body.value(QStringLiteral("password")).toString(), &problem),
                 QStringLiteral("first secret"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(j->server().reveal(after.body.value(QStringLiteral("password2")).toString(), &problem),
                 QStringLiteral("second secret"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // Nothing was added that was not there.
        QCOMPARE(QStringList(after.body.keys()), QStringList(before.body.keys()));
    }

    void untouchedEditKeepsTheFilesReadableThenDeleteKeepsThem() {
        const AppLocalizations& t = AppLocalizations::current();
        // An encrypted remote over a folder, holding one file (made as a user of
        // rclone would have made it before).
        QVERIFY(j->makeFolder(QStringLiteral("vault")));
        const RcloneServer::Reply made = j->server().call(
            QStringLiteral("config/create"),
            {{QStringLiteral("name"), QStringLiteral("vault")},
             {QStringLiteral("type"), QStringLiteral("crypt")},
             {QStringLiteral("parameters"),
              QJsonObject{{QStringLiteral("remote"), j->localPath(QStringLiteral("vault"))},
                          {QStringLiteral("password"), QStringLiteral("first secret")},
                          {QStringLiteral("password2"), QStringLiteral("second secret")}}},
             {QStringLiteral("opt"), QJsonObject{{QStringLiteral("obscure"), true}}}});
        QCOMPARE(made.status, 200);
        QVERIFY(j->writeFile(QStringLiteral("plain/report.txt"), "quarterly figures"));
        QCOMPARE(j->server()
                     .call(QStringLiteral("operations/copyfile"),
                           {{QStringLiteral("srcFs"), j->localPath(QStringLiteral("plain"))},
                            {QStringLiteral("srcRemote"), QStringLiteral("report.txt")},
                            {QStringLiteral("dstFs"), QStringLiteral("vault:")},
                            {QStringLiteral("dstRemote"), QStringLiteral("report.txt")}})
                     .status,
                 200);
        QCOMPARE(j->filesBelow(QStringLiteral("vault")).size(), 1);
        QVERIFY(!j->filesBelow(QStringLiteral("vault")).contains(QStringLiteral("report.txt")));  // encrypted
        QCoro::waitFor(FetchRemoteList::instance().reload());
        QVERIFY(FetchRemoteList::instance().getRemoteItem(QStringLiteral("vault")));

        // Remote manager → the card's Edit → Next through every page → Save.
        QWidget* manager = openManager();
        QVERIFY(manager);
        QVERIFY(Journey::waitFor([&] { return cardOf(manager, QStringLiteral("vault")) != nullptr; }));
        QVERIFY(Journey::click(cardOf(manager, QStringLiteral("vault"))->findChild<QAbstractButton*>(
            QStringLiteral("editButton"))));
        QWidget* wizard = j->waitForDialog(QStringLiteral("remoteConfigDialog"));
        QVERIFY(wizard);
        auto* dialog = qobject_cast<RemoteConfigDialog*>(wizard);
        QVERIFY(dialog);
        // The wizard shows the remote's type once its settings have come.
        QVERIFY(Journey::waitFor([&] { return dialog->shownProviderNames().contains(QStringLiteral("crypt")); }));
        for (int page = 1; page < 4; ++page) {
            QVERIFY(Journey::click(wizard->findChild<QWidget*>(QStringLiteral("nextButton"))));
            if (page == 1) {
                // The remote's own settings are shown, as stored.
                QVERIFY(Journey::waitFor([&] {
                    for (auto* f : wizard->findChildren<LabeledField*>(QStringLiteral("optionField_remote")))
                        if (f->isVisible() && f->edit()->text() == j->localPath(QStringLiteral("vault")))
                            return true;
                    return false;
                }));
            }
        }
        QPointer<QWidget> open(wizard);
        QVERIFY(Journey::click(wizard->findChild<QWidget*>(QStringLiteral("saveButton"))));
        QVERIFY(Journey::waitFor([&] { return !open; }));

        // Both passwords are as they were: the file still decrypts, and the
        // explorer shows its real name.
        QCOMPARE(readThrough(QStringLiteral("vault"), QStringLiteral("report.txt")), QByteArray("quarterly figures"));
        // rclone's stored password reveals to the one set (asked of the server,
        // which holds the settings it wrote).
        const RcloneServer::Reply stored =
            j->server().call(QStringLiteral("config/get"), {{QStringLiteral("name"), QStringLiteral("vault")}});
        QCOMPARE(stored.status, 200);
        QString problem;
        QCOMPARE(j->server().reveal(stored.body.value(QStringLiteral("password")).toString(), &problem),
                 QStringLiteral("first secret"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(j->settle());
        auto* plus = j->panel(1)->findChild<QToolButton*>(QStringLiteral("addTabButton"));
        QVERIFY(plus);
        QVERIFY(j->chooseMenuEntry(QStringLiteral("vault"), [plus] { Journey::click(plus); }));
        QVERIFY(Journey::waitFor([&] { return j->rowOf(1, QStringLiteral("report.txt")) >= 0; }));

        // Delete from the manager, confirmed: the remote is gone from rclone's
        // settings, its encrypted files stay on disk.
        manager = openManager();
        QVERIFY(manager);
        QVERIFY(Journey::waitFor([&] { return cardOf(manager, QStringLiteral("vault")) != nullptr; }));
        QVERIFY(Journey::click(cardOf(manager, QStringLiteral("vault"))->findChild<QAbstractButton*>(
            QStringLiteral("deleteButton"))));
        QAbstractButton* confirm = nullptr;
        QVERIFY(Journey::waitFor([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                for (QAbstractButton* b : top->findChildren<QAbstractButton*>(QStringLiteral("confirmDeleteButton")))
                    if (b->isVisible())
                        confirm = b;
            return confirm != nullptr;
        }));
        QCOMPARE(confirm->text(), t.delete_());
        QVERIFY(Journey::click(confirm));
        QVERIFY(Journey::waitFor([] { return !FetchRemoteList::instance().getRemoteItem(QStringLiteral("vault")); }));
        const RcloneServer::Reply left = j->server().call(QStringLiteral("config/listremotes"));
        QCOMPARE(left.status, 200);
        QVERIFY(!left.body.value(QStringLiteral("remotes")).toVariant().toStringList().contains(QStringLiteral("vault")));
        QVERIFY(left.body.value(QStringLiteral("remotes")).toVariant().toStringList().contains(Journey::kWork));
        QCOMPARE(j->filesBelow(QStringLiteral("vault")).size(), 1);
        QCOMPARE(j->readBytes(QStringLiteral("plain/report.txt")), QByteArray("quarterly figures"));
    }
};

QTEST_MAIN(TestJourneyRemoteEdit)
#include "tst_journey_remote_edit.moc"
