// A user creates a remote with the wizard from the ribbon and browses it in
// the explorer.
#include "controller/fetch_remote_list.h"
#include "l10n/app_localizations.h"
#include "support/rclone_server.h"
#include "support/ui/journey.h"
#include "view/explorer/explorer_view.h"
#include "view/remote/remote_wizard_widgets.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QSettings>
#include <QTest>

class TestJourneyRemotes : public JourneyTest {
    Q_OBJECT

private slots:
    // New Remote in the ribbon: an alias of a folder, named on the Name page
    // after a refused name; it opens in the left panel and its folders browse.
    void createARemoteAndBrowseIt() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(j->writeFile("fresh/hello.txt", "hi"));
        QVERIFY(j->writeFile("fresh/sub/deep.txt", "deep"));

        QVERIFY(j->clickRibbonCommand(t.newRemoteMenuBar()));
        QWidget* wizard = j->waitForDialog(QStringLiteral("remoteConfigDialog"));
        QVERIFY(wizard);
        QVERIFY(Journey::typeInto(wizard->findChild<QLineEdit*>(QStringLiteral("searchField")), QStringLiteral("alias")));
        auto* list = wizard->findChild<QListView*>(QStringLiteral("providerList"));
        int row = -1;
        QVERIFY(Journey::waitFor([&] {
            for (int r = 0; r < list->model()->rowCount(); ++r)
                if (list->model()->index(r, 0).data(Qt::DisplayRole).toString() == QLatin1String("alias"))
                    row = r;
            return row >= 0;
        }));
        const QModelIndex index = list->model()->index(row, 0);
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        QVERIFY(Journey::click(wizard->findChild<QWidget*>(QStringLiteral("nextButton"))));
        auto* remoteField = wizard->findChild<LabeledField*>(QStringLiteral("optionField_remote"));
        QVERIFY(remoteField && remoteField->isVisible());
        QVERIFY(Journey::typeInto(remoteField->edit(), j->localPath(QStringLiteral("fresh"))));
        QVERIFY(Journey::click(wizard->findChild<QWidget*>(QStringLiteral("nextButton"))));

        // A name with a space in front is refused with the reason; the user mends it.
        auto* name = wizard->findChild<LabeledField*>(QStringLiteral("nameField"));
        QVERIFY(name && name->isVisible());
        QVERIFY(Journey::typeInto(name->edit(), QStringLiteral(" fresh")));
        QCOMPARE(name->error(), t.remoteNameSpaceAtEdge());
        QVERIFY(Journey::click(wizard->findChild<QWidget*>(QStringLiteral("nextButton"))));
        QVERIFY(Journey::click(wizard->findChild<QWidget*>(QStringLiteral("saveButton"))));
        QVERIFY(!FetchRemoteList::instance().getRemoteItem(QStringLiteral(" fresh")));
        QVERIFY(Journey::click(wizard->findChild<QWidget*>(QStringLiteral("backButton"))));
        QVERIFY(Journey::typeInto(name->edit(), QStringLiteral("fresh")));
        QCOMPARE(name->error(), QString());
        QVERIFY(Journey::click(wizard->findChild<QWidget*>(QStringLiteral("nextButton"))));
        QPointer<QWidget> open(wizard);
        QVERIFY(Journey::click(wizard->findChild<QWidget*>(QStringLiteral("saveButton"))));
        QVERIFY(Journey::waitFor([&] { return !open; }));
        QVERIFY(Journey::waitFor([] { return bool(FetchRemoteList::instance().getRemoteItem(QStringLiteral("fresh"))); }));

        // rclone's file holds it as typed.
        QSettings conf(j->server().configPath(), QSettings::IniFormat);
        QCOMPARE(conf.value(QStringLiteral("fresh/type")).toString(), QStringLiteral("alias"));
        QCOMPARE(conf.value(QStringLiteral("fresh/remote")).toString(), j->localPath(QStringLiteral("fresh")));

        // It opens in the explorer and shows what the folder holds.
        ExplorerView* view = j->openRemote(0, QStringLiteral("fresh"));
        QVERIFY(view);
        QVERIFY(j->waitForListing(0, ""));
        QVERIFY(j->rowOf(0, QStringLiteral("hello.txt")) >= 0);
        QVERIFY(j->doubleClickRow(0, QStringLiteral("sub")));
        QVERIFY(j->waitForListing(0, QStringLiteral("sub")));
        QVERIFY(j->rowOf(0, QStringLiteral("deep.txt")) >= 0);
        QCOMPARE(j->filesBelow(QStringLiteral("fresh")), (QStringList{"hello.txt", "sub/deep.txt"}));
    }
};

QTEST_MAIN(TestJourneyRemotes)
#include "tst_journey_remotes.moc"
