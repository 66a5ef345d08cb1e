// The root view: title, theme from the settings (and from the system in
// "system" mode), geometry placement and the debounced save, the close action.
#include "controller/provider/settings_controller.h"
#include "model/global.h"
#include "support/fake_secret_store.h"
#include "support/rclone_server.h"
#include "support/temp_prefs.h"
#include "support/ui/view_checks.h"
#include "support/ui/ui_test_util.h"
#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/alert_provider.h"
#include "util/app_quit.h"
#include "util/comm_client.h"
#include "util/comm_server.h"
#include "util/window.h"
#include "util/window_geometry.h"
#include "view/components/dialog_host.h"
#include "view/root/nuvora.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {
// The folder is made under the process's working directory. mkpath also succeeds when the folder
// already exists, and its result is not checked here, so a folder that could not be made shows up
// as a failed img.save in grabs.
QString grabDir() {
    const QString d = QDir::currentPath() + QStringLiteral("/grabs");
    QDir().mkpath(d);
    return d;
}
} // namespace

// Qt Test runs the private slots in declaration order, so the first test has to stay first. Each
// test builds its own root on the stack, and it is gone before cleanup() takes the settings and
// preferences away. The theme, the language, the Global values, the dialog host and the
// application palette belong to the process, so what a test changes there has to be put back for
// the next one.
class TestNuvora : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TempPrefs> m_tp;
    FakeSecretStore m_secrets;
    // Built on the preferences of m_tp, so it has to go first; the declaration order gives the
    // same sequence should cleanup() not have run.
    std::unique_ptr<SettingsController> m_settings;

private slots:
    // Runs before each test function and before each row of the data-driven ones, so no row sees
    // preferences written by another.
    void init() {
        m_tp = std::make_unique<TempPrefs>();
        qputenv("NUVORA_PREFS_FILE", m_tp->path().toUtf8());
        m_settings = std::make_unique<SettingsController>(m_tp->prefs(), m_secrets);
        // waitFor runs an event loop until the coroutine is done, so a test starts with the
        // settings loaded.
        QCoro::waitFor(m_settings->loadSettings());
        // A failed check returns from a test at once and skips the lines that restore state at its
        // end, so the main window's id 0 is set again here.
        Global::setWindowId(0);
        DialogHost::instance().clearAnswers();
    }
    void cleanup() {
        m_settings.reset();
        m_tp.reset();
    }

    // Runs first, before any root view installed the alert presenter: an alert
    // posted during start-up (a database that cannot be opened, say) is shown
    // in the window's dialog layer, over the window, once the window exists.
    void anAlertPostedBeforeTheWindowIsShownOverIt() {
        AlertNotifier::instance().showAlertOnce(QStringLiteral("test-early"), QStringLiteral("early failure"));
        AlertNotifier::instance().showAlertOnce(QStringLiteral("test-early"), QStringLiteral("early failure"));
        Nuvora root(m_settings.get(), &m_tp->prefs());
        root.place();
        // QTRY_VERIFY keeps the event loop running while it polls, which leaves time for a dialog
        // that opens only after place() has returned.
        QTRY_VERIFY(DialogHost::instance().topDialog());
        QCOMPARE(DialogHost::instance().topDialog()->objectName(), QStringLiteral("richTextDialog"));
        QCOMPARE(DialogHost::instance().openDialogs().size(), 1); // told once
        // isAncestorOf is true only within one window, so a dialog opened as a window of its own
        // would fail here.
        QVERIFY(root.isAncestorOf(DialogHost::instance().topDialog()));
        // The dialog host outlives the root, and a dialog left open would upset later tests that
        // ask for the top one.
        uitest::closeAllDialogs();
    }

    void titleHasTheVersion() {
        Nuvora root(m_settings.get(), &m_tp->prefs());
        QCOMPARE(root.windowTitle(), QStringLiteral("Nuvora ") + Global::appVersion());
    }

    void themeFollowsTheSettings() {
        // The primary colour keeps the chosen scheme's hue and is made dark (light
        // theme) or light (dark theme) enough that text in it, and text on it, reads.
        const auto hueOf = [](quint32 argb) { return QColor::fromRgba(argb).hslHue(); };
        // 4.5 to 1 is the contrast WCAG AA asks for normal-size text.
        const auto reads = [](const QColor& a, const QColor& b) { return uitest::contrastRatio(a, b) >= 4.5; };
        Nuvora root(m_settings.get(), &m_tp->prefs());
        m_settings->updateThemeMode(ThemeMode::light);
        QVERIFY(!AppTheme::current().dark);
        QCOMPARE(root.palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0xFF));
        // The lightness may change but the hue may not: 0x42A5F5 has a hue of about 207 degrees,
        // and 2 degrees are allowed for rounding to 8-bit channels.
        QVERIFY(std::abs(AppTheme::current().primary.hslHue() - hueOf(0xFF42A5F5)) <= 2);
        QVERIFY(reads(AppTheme::current().primary, QColor(0xEC, 0xEC, 0xEC)));
        QVERIFY(reads(AppTheme::current().onPrimary, AppTheme::current().primary));
        QCOMPARE(Global::brightness(), Brightness::Light);

        m_settings->updateThemeMode(ThemeMode::dark);
        QVERIFY(AppTheme::current().dark);
        QCOMPARE(root.palette().color(QPalette::Window), QColor::fromRgba(0xFF121212));
        QVERIFY(std::abs(AppTheme::current().primary.hslHue() - hueOf(0xFF1976D2)) <= 2);
        QVERIFY(reads(AppTheme::current().primary, QColor(0x42, 0x42, 0x42)));
        QVERIFY(reads(AppTheme::current().onPrimary, AppTheme::current().primary));
        const QColor darkBlue = AppTheme::current().primary;
        QCOMPARE(Global::brightness(), Brightness::Dark); // follows the theme in force

        m_settings->updateThemeColor(0xFFFFEB3B);
        // The dark theme has its own shade for a chosen colour. The yellow 0xFFEB3B has a hue of
        // about 54, the expected 0xF57F17 about 28, so a primary taken straight from the setting
        // would fail.
        QVERIFY(std::abs(AppTheme::current().primary.hslHue() - hueOf(0xFFF57F17)) <= 2);
        // This colour gives the same primary as the blue scheme before it. Its own hue is 210,
        // within the tolerance of the dark blue's, so a hue check could not tell the two apart and
        // the exact colour is compared.
        m_settings->updateThemeColor(0xFF123456);
        QCOMPARE(AppTheme::current().primary, darkBlue);
    }

    // Every setting change reaches the root, but only a change of theme restyles
    // the window (a restyle goes over every widget of it: seconds with many tabs
    // open), and the views are told of a new theme or language only.
    void onlyTheThemeRestylesTheWindow() {
        // Counts the style changes delivered to the widget it is installed on. Returning false
        // lets the event go on to that widget, so the counting does not disturb the restyle.
        struct StyleChanges : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::StyleChange)
                    ++count;
                return false;
            }
        } changes;
        m_settings->updateThemeMode(ThemeMode::light);
        m_settings->updateUILanguage(UILanguage::english);
        Nuvora root(m_settings.get(), &m_tp->prefs());
        auto* page = new QWidget;
        auto* field = new QLineEdit(page);
        root.setMainPage(page);
        root.place();
        QTRY_VERIFY(field->isVisible());
        // Installed once the field is visible, so the styling done while the window is built and
        // first shown is not counted.
        field->installEventFilter(&changes);
        QSignalSpy themeTold(&ThemeNotifier::instance(), &ThemeNotifier::changed);
        const QString lightSheet = root.styleSheet();

        // Negating the current value makes this a real change whatever the default is.
        m_settings->updateShowDownloadJobs(!m_settings->state().showDownloadJobs);
        m_settings->updateConfirmDragAndDrop(!m_settings->state().confirmDragAndDrop);
        QCOMPARE(changes.count, 0);
        QCOMPARE(themeTold.count(), 0);

        m_settings->updateUILanguage(UILanguage::german);
        QCOMPARE(changes.count, 0);
        QCOMPARE(themeTold.count(), 1);
        QCOMPARE(root.locale().language(), QLocale::German);
        // A widget passes its locale on to children that have none of their own, so the field
        // follows the root without being told.
        QCOMPARE(field->locale().language(), QLocale::German);
        QCOMPARE(AppLocalizations::current().localeName(), QStringLiteral("de"));

        m_settings->updateThemeMode(ThemeMode::dark);
        // Setting one style sheet can send a widget more than one StyleChange, so the check asks
        // for some and not for a fixed number.
        QVERIFY(changes.count > 0);
        QCOMPARE(themeTold.count(), 2);
        QVERIFY(AppTheme::current().dark);
        QVERIFY(root.styleSheet() != lightSheet);
        QCOMPARE(root.palette().color(QPalette::Window), QColor::fromRgba(0xFF121212));
        // The theme's style sheet reached the field: its dark field colour.
        QCOMPARE(field->palette().color(QPalette::Window), QColor::fromRgba(0xFF2C2C2C));

        // Back to light: the light theme's look again.
        changes.count = 0;
        m_settings->updateThemeMode(ThemeMode::light);
        QVERIFY(changes.count > 0);
        // The whole sheet is compared with the one taken at the start, so a round trip through
        // dark must leave nothing behind in it.
        QCOMPARE(root.styleSheet(), lightSheet);
        QCOMPARE(field->palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0xFF));
        // The current language is shared by the process, and later tests look for English texts.
        m_settings->updateUILanguage(UILanguage::english);
        QCOMPARE(AppLocalizations::current().localeName(), QStringLiteral("en"));
    }

    // "system" follows the system's colour scheme, read from its palette, live.
    void systemModeFollowsTheSystemPalette() {
        const QPalette original = QGuiApplication::palette();
        Nuvora root(m_settings.get(), &m_tp->prefs());
        m_settings->updateThemeMode(ThemeMode::system);
        // Holds only where the platform's own palette is light, which is also what the last check
        // of this test relies on.
        QVERIFY(!AppTheme::current().dark);
        QPalette dark = original;
        // Only the Window role is changed, so this colour alone has to be enough for the system to
        // count as dark.
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        QApplication::setPalette(dark);
        QCoreApplication::processEvents();
        QTRY_VERIFY(AppTheme::current().dark);
        QCOMPARE(Global::brightness(), Brightness::Dark);
        // The explicit modes do not look at the system.
        m_settings->updateThemeMode(ThemeMode::light);
        QVERIFY(!AppTheme::current().dark);
        QApplication::setPalette(original);
        QCoreApplication::processEvents();
        // Switching back to system mode reads the palette afresh: it was restored while the light
        // mode was in force.
        m_settings->updateThemeMode(ThemeMode::system);
        QVERIFY(!AppTheme::current().dark);
    }

    void defaultPlacementWithoutSavedGeometry() {
        Nuvora root(m_settings.get(), &m_tp->prefs());
        // place() tells whether a saved geometry was used: false for the default, true in
        // savedGeometryIsRestored.
        QVERIFY(!root.place());
        QCOMPARE(root.size(), QSize(1024, 768));
        QCOMPARE(root.minimumSize(), QSize(1024, 768));
        QVERIFY(root.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(root.isVisible());
    }

    void savedGeometryIsRestored() {
        const QString key = displayConfigurationId();
        QVERIFY(key.startsWith(QStringLiteral("display-config-")));
        // The value is x, y, width and height joined by "-", and a number may carry a minus sign
        // of its own. Here "-150.0" is x, then come 40.0, 1100.0 and 780.0, giving position (-150,
        // 40) and size 1100 x 780. Splitting at each "-" would lose the sign and yield an empty
        // first part.
        m_tp->prefs().setString(key, QStringLiteral("-150.0-40.0-1100.0-780.0"));
        Nuvora root(m_settings.get(), &m_tp->prefs());
        QVERIFY(root.place());
        QCOMPARE(root.size(), QSize(1100, 780));
        QCOMPARE(root.pos(), QPoint(-150, 40));
        // With a saved geometry the minimum is 800 x 600, not the 1024 x 768 of the default
        // placement, so a smaller window can be restored too.
        QCOMPARE(root.minimumSize(), QSize(800, 600));
    }

    void badSavedGeometryGivesTheDefault() {
        // A value that cannot be parsed counts as no saved geometry, so place() returns false and
        // the default size applies.
        m_tp->prefs().setString(displayConfigurationId(), QStringLiteral("garbage"));
        Nuvora root(m_settings.get(), &m_tp->prefs());
        QVERIFY(!root.place());
        QCOMPARE(root.size(), QSize(1024, 768));
    }

    // A burst of moves and resizes saves once, after the last one.
    void geometrySaveIsDebounced() {
        Nuvora root(m_settings.get(), &m_tp->prefs());
        root.place();
        // 200 ms is long enough for the whole burst to fall within one interval and short enough
        // to wait for.
        root.setSaveDebounceInterval(200);
        QSignalSpy saved(&root, &Nuvora::geometrySaved);
        for (int i = 0; i < 5; ++i) {
            root.move(10 + i, 20);
            // Delivers each move on its own, so the root sees a series of changes and not just the
            // last position.
            QCoreApplication::processEvents();
        }
        // The default placement has a minimum height of 768, so Qt raises the 700 and the window
        // becomes 1200 x 768, the size expected in the saved value.
        root.resize(1200, 700); // below the stored minimum height
        QCoreApplication::processEvents();
        QVERIFY(root.isSavePending());
        QCOMPARE(saved.count(), 0);
        QTRY_COMPARE(saved.count(), 1);
        // Longer than one interval, so a second save started by the burst would have arrived by
        // now.
        QTest::qWait(300);
        QCOMPARE(saved.count(), 1);
        const auto value = windowGeometry::parseWindowInfo(m_tp->prefs().getString(displayConfigurationId()));
        QVERIFY(value.has_value());
        // Compared with the position the window really has, since the window system may not grant
        // the one asked for.
        QCOMPARE(value->position, QPointF(root.pos()));
        QCOMPARE(value->size, QSizeF(1200, 768));
    }

    void clientWindowDoesNotSave() {
        // A number other than 0 makes this a client window; it is set before the root is built.
        Global::setWindowId(2);
        Nuvora root(m_settings.get(), &m_tp->prefs());
        root.place();
        root.setSaveDebounceInterval(10);
        root.move(33, 44);
        QCoreApplication::processEvents();
        // No save is even scheduled, so the check on the preferences does not depend on waiting
        // out the interval.
        QVERIFY(!root.isSavePending());
        QVERIFY(!m_tp->prefs().contains(displayConfigurationId()));
        Global::setWindowId(0);
    }

    // Without a tray the main window is not hidden (nothing could show it
    // again): closing it quits, asking first when jobs run.
    void closeWithoutTrayQuits_data() {
        QTest::addColumn<bool>("jobsRunning");
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("quits");
        // The answer is not used in this row, because it is queued only when jobs run.
        QTest::newRow("no jobs") << false << QVariant() << true;
        // An invalid QVariant stands for a dialog dismissed without a choice, which counts as a
        // refusal.
        QTest::newRow("jobs, declined") << true << QVariant() << false;
        QTest::newRow("jobs, confirmed") << true << QVariant(true) << true;
    }
    void closeWithoutTrayQuits() {
        QFETCH(bool, jobsRunning);
        QFETCH(QVariant, answer);
        QFETCH(bool, quits);
        QList<bool> ends;
        QuitDependencies& deps = quitDependencies();
        deps.server = [] { return nullptr; };
        deps.hasJobsRunning = [jobsRunning] { return jobsRunning; };
        deps.prefs = [this] { return &m_tp->prefs(); };
        // Records the call in place of ending the process, so the test can check that it came once
        // and with kill set to true. The lambda refers to the local list, which is why the
        // dependencies are reset before the test returns.
        deps.closeApp = [&ends](bool kill) -> QCoro::Task<void> {
            ends << kill;
            co_return;
        };
        Nuvora root(m_settings.get(), &m_tp->prefs());
        root.place();
        QSignalSpy opened(&DialogHost::instance(), &DialogHost::dialogOpened);
        QSignalSpy closed(&DialogHost::instance(), &DialogHost::dialogClosed);
        if (jobsRunning)
            DialogHost::instance().setNextAnswer(answer);
        // The answer has to be queued before this call, since closing is what brings up the
        // confirmation.
        root.close();
        if (quits)
            QTRY_COMPARE(ends, QList<bool>{true});
        else
            QTRY_COMPARE(closed.count(), 1);
        QCOMPARE(opened.count(), jobsRunning ? 1 : 0); // the confirmation only, never the tray notice
        // Leaves time for a late or second call to closeApp, which the count below would show.
        QTest::qWait(20);
        QCOMPARE(ends.size(), quits ? 1 : 0);
        QVERIFY(root.isVisible()); // the injected end leaves it; the real one ends the process
        QVERIFY(!m_tp->prefs().contains("tray_already_warned"));
        // The dependencies are shared by the process and would otherwise keep lambdas that refer
        // to this test's locals.
        deps = {};
    }

    // With a tray the notice is shown once, then the window hides.
    void closeWithTrayShowsTheNoticeOnce() {
        int traySetups = 0;
        Nuvora root(m_settings.get(), &m_tp->prefs());
        // A setup that returns true stands for a working tray. It is asked on each close, so the
        // two closes below bring the counter to 2.
        root.setTray({.setup = [&traySetups] {
            ++traySetups;
            return true;
        }});
        root.place();
        QSignalSpy opened(&DialogHost::instance(), &DialogHost::dialogOpened);
        root.close();
        QTRY_COMPARE(opened.count(), 1);
        auto* dialog = DialogHost::instance().topDialog();
        QVERIFY(dialog);
        QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("closeButton"))); // no close icon
        bool found = false;
        for (QLabel* l : dialog->findChildren<QLabel*>())
            found = found || l->text() == QStringLiteral("App Running in Background");
        QVERIFY(found);
        // The window hides only after the notice is answered, so the wait for hiding comes after
        // this line.
        DialogHost::instance().closeTop(true);
        QTRY_VERIFY(!root.isVisible());
        QCOMPARE(traySetups, 1);
        QCOMPARE(m_tp->prefs().getString("tray_already_warned"), QStringLiteral("true"));

        root.show();
        // The preference written by the first close suppresses the notice, so the window hides
        // with no dialog to answer.
        root.close();
        QTRY_VERIFY(!root.isVisible());
        QCOMPARE(opened.count(), 1); // no second notice
        QCOMPARE(traySetups, 2);
    }

    // A client window is connected to the main window's inter-window server:
    // the main window is not the last, so it hides to the tray without the notice.
    void noNoticeWhileAnotherWindowIsOpen() {
        // The client below connects with this same key.
        Global::setCommClientAuthKey(QStringLiteral("test-key"));
        CommServer server(RcloneServer::freePort());
        QVERIFY(server.start());
        Global::setCommServer(&server);
        // The id is 3 only while the client connects; it goes back to 0 before the root is built,
        // so that the root acts as the main window.
        Global::setWindowId(3);
        CommClient client(QStringLiteral("localhost"), server.port());
        QVERIFY(QCoro::waitFor(client.connect(QStringLiteral("test-key"))));
        // The server may register the client slightly after connect() has finished on the client's
        // side, hence the polling.
        QTRY_COMPARE(server.getClients().size(), 1);
        Global::setWindowId(0);

        Nuvora root(m_settings.get(), &m_tp->prefs());
        root.setTray({.setup = [] { return true; }});
        root.place();
        QSignalSpy opened(&DialogHost::instance(), &DialogHost::dialogOpened);
        root.close();
        QTRY_VERIFY(!root.isVisible());
        QCOMPARE(opened.count(), 0);
        QVERIFY(!m_tp->prefs().contains("tray_already_warned"));
        client.disconnect();
        // The server is a local object, so the global pointer to it is cleared before it goes out
        // of scope.
        Global::setCommServer(nullptr);
    }

    // The row name becomes part of the picture's file name: "light-en" is saved as
    // root-light-en.png.
    void grabs_data() {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<UILanguage>("language");
        QTest::newRow("light-en") << ThemeMode::light << UILanguage::english;
        QTest::newRow("dark-en") << ThemeMode::dark << UILanguage::english;
        QTest::newRow("light-de") << ThemeMode::light << UILanguage::german;
        QTest::newRow("dark-de") << ThemeMode::dark << UILanguage::german;
    }
    void grabs() {
        QFETCH(ThemeMode, mode);
        QFETCH(UILanguage, language);
        Nuvora root(m_settings.get(), &m_tp->prefs());
        m_settings->updateThemeMode(mode);
        m_settings->updateUILanguage(language);
        root.place();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        const QImage img = root.grab().toImage();
        // grab() gives device pixels, so this holds at a scale factor of 1; at a factor of 2 the
        // image would be 2048 x 1536.
        QCOMPARE(img.size(), QSize(1024, 768));
        // The window has no frame, so a pixel this close to the corner shows the plain window
        // background of the theme.
        const QColor corner = img.pixelColor(5, 5);
        QCOMPARE(corner, mode == ThemeMode::dark ? QColor::fromRgba(0xFF121212) : QColor(Qt::white));
        QVERIFY(img.save(grabDir() + QStringLiteral("/root-%1.png").arg(QTest::currentDataTag())));
        VERIFY_READABLE(&root);
        QCOMPARE(root.locale().name(), settings::localeOf(language).name());
        // No main page was set on this root, so it still shows its placeholder, whose text has to
        // be in the chosen language.
        auto* state = root.findChild<QLabel*>(QStringLiteral("placeholderState"));
        QVERIFY(state);
        QCOMPARE(state->text(), language == UILanguage::german ? QStringLiteral("Verbindung wird hergestellt...")
                                                               : QStringLiteral("Connecting..."));
        m_settings->updateUILanguage(UILanguage::english);
    }
};

// Creates the QApplication that the widgets need and runs the slots. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestNuvora)
#include "tst_nuvora.moc"
