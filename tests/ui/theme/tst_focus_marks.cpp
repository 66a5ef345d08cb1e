// The keyboard's focus seen and named on every kind of control the keys reach
// in the dialogs and bars: each is named for a screen reader, and draws a mark
// round itself while it has the keys whose pixels stand 3:1 against what the
// same place shows without the keys, in the light and the dark theme. And a
// walk by Tab round the dialogs meets only controls a user sees and a reader
// names (no scroll area between them).
#include "controller/fetch_remote_list.h"
#include "controller/tab_config.h"
#include "l10n/app_localizations.h"
#include "model/compare_transfer.h"
#include "support/file_op_test_helpers.h"
#include "support/installed_settings.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "support/ui/tab_walk.h"
#include "support/ui/ui_test_util.h"
#include "support/ui/view_checks.h"
#include "theme/app_theme.h"
#include "util/dlg_util.h"
#include "util/preferences.h"
#include "view/compare/compare_action_bar.h"
#include "view/compare/compare_toolbar.h"
#include "view/components/component_util.h"
#include "view/components/dialog_host.h"
#include "view/explorer/explorer_drag_drop.h"
#include "view/explorer/explorer_panel_view.h"
#include "view/main/about_dialog.h"
#include "view/remote/remote_manager_dialog.h"
#include "view/settings/connection_new_dlg.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

using fileoptest::child;
using fileoptest::folder;

namespace {

QWidget* focused() { return QApplication::focusWidget(); }

// What the window shows where `w` is.
QImage pictureOf(QWidget* window, QWidget* w) {
    const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    return window->grab(r).toImage().convertToFormat(QImage::Format_RGB32);
}

// The pixels that changed by 3:1 or more between two pictures of a control:
// how many, and the rectangle they spread over.
struct Changed {
    int pixels = 0;
    QRect spread;
    double strongest = 1;
};

Changed changedPixels(const QImage& a, const QImage& b) {
    Changed out;
    const QRect both = a.rect().intersected(b.rect());
    for (int y = both.top(); y <= both.bottom(); ++y)
        for (int x = both.left(); x <= both.right(); ++x) {
            const double c = uitest::contrastRatio(a.pixelColor(x, y), b.pixelColor(x, y));
            out.strongest = std::max(out.strongest, c);
            if (c >= 3.0) {
                ++out.pixels;
                out.spread |= QRect(x, y, 1, 1);
            }
        }
    return out;
}

// A mark round the control: at least a line's worth of pixels along its
// sides, reaching across most of its width and height (not a dot, not a tint).
bool marksTheControl(const Changed& c, QSize size, qreal dpr) {
    const int w = qRound(size.width() * dpr);
    const int h = qRound(size.height() * dpr);
    return c.pixels >= w + h && c.spread.width() >= 0.8 * w && c.spread.height() >= 0.8 * h;
}

QString figures(const Changed& c, QSize size) {
    return QStringLiteral("%1 pixels changed by 3:1 (strongest %2:1) over %3x%4 of %5x%6")
        .arg(c.pixels)
        .arg(c.strongest, 0, 'f', 2)
        .arg(c.spread.width())
        .arg(c.spread.height())
        .arg(size.width())
        .arg(size.height());
}

// What the window shows where `w` is, once it shows the same twice running
// (a card still fitting its words, a list still filling, has settled).
QImage steadyPictureOf(QWidget* window, const std::function<QWidget*()>& control) {
    QImage last;
    for (int i = 0; i < 100; ++i) {
        QWidget* w = control();
        if (!w)
            return {};
        QImage now = pictureOf(window, w);
        if (!last.isNull() && now == last)
            return now;
        last = now;
        QTest::qWait(50);
    }
    return last;
}

QString accessibleName(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

QList<FileItemPtr> files(int n) {
    const FileItemPtr src = folder(QStringLiteral("work"), QStringLiteral("src"));
    QList<FileItemPtr> out;
    for (int i = 0; i < n; ++i)
        out << child(src, QStringLiteral("file %1.txt").arg(i));
    return out;
}

FileItemPtr documents() {
    FileItemPtr d = folder(QStringLiteral("work"), QStringLiteral("Documents"));
    d->Parent = folder(QStringLiteral("work"), QString());
    return d;
}

// Waits until the dialog of this object name is the top one.
QWidget* topDialogNamed(const QString& name) {
    QWidget* top = nullptr;
    [[maybe_unused]] const bool shown = QTest::qWaitFor(
        [&] {
            top = DialogHost::instance().topDialog();
            return top && top->objectName() == name;
        },
        30000);
    return top && top->objectName() == name ? top : nullptr;
}

} // namespace

class TestFocusMarks : public QObject {
    Q_OBJECT
    InstalledSettings m_settings;
    std::unique_ptr<RcloneServer> m_server;
    std::unique_ptr<QWidget> m_window;

    // Shows the control of this kind, in its bar or dialog, in the theme and
    // language in force; null (and a failed check) when it is not there.
    QPointer<QWidget> m_scope;
    QString m_name;

    // The shown control of the kind the row looks at (found again by its
    // name: the Remote Manager makes its add tile anew when its list is read).
    QWidget* control() const {
        if (!m_scope)
            return nullptr;
        for (QWidget* w : m_scope->findChildren<QWidget*>(m_name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    QWidget* remember(QWidget* w) {
        m_scope = w ? w->window() : nullptr;
        m_name = w ? w->objectName() : QString();
        return w;
    }

    QWidget* showKind(const QString& kind) {
        // A bar on what it stands on in the program: the compare dialog's
        // surface, or the window's background.
        const auto placed = [&](QWidget* bar, const QColor& under) {
            auto* ground = new QWidget(m_window.get());
            ground->setAutoFillBackground(true);
            QPalette p = ground->palette();
            p.setColor(QPalette::Window, under);
            ground->setPalette(p);
            auto* box = new QVBoxLayout(ground);
            box->addWidget(bar);
            box->addStretch(1);
            ground->setGeometry(m_window->rect());
            ground->show();
        };
        const AppTheme& theme = AppTheme::current();
        if (kind == QLatin1String("question's cross")) {
            DialogHost::instance().show(makeConfirmDialog(AppLocalizations::current().confirmCloseAppWhenJobsRunning(),
                                                          AppLocalizations::current().warning(),
                                                          AppLocalizations::current().proceed(), true));
            QWidget* d = topDialogNamed(QStringLiteral("confirmDialog"));
            return d ? d->findChild<QWidget*>(QStringLiteral("closeButton")) : nullptr;
        }
        if (kind.startsWith(QLatin1String("compare "))) {
            auto* bar = new CompareToolbar;
            placed(bar, theme.surface);
            const char* name = kind.endsWith(QLatin1String("display switch")) ? "compareShowEqual"
                               : kind.endsWith(QLatin1String("navigate"))     ? "compareUpperFolder"
                                                                              : "compareFindSmallest";
            return bar->findChild<QWidget*>(QString::fromLatin1(name));
        }
        if (kind == QLatin1String("copy button")) {
            auto* bar = new CompareActionBar;
            bar->refresh(true, TransferState::none);
            placed(bar, theme.surface);
            return bar->findChild<QWidget*>(QStringLiteral("compareCopyToRight"));
        }
        if (kind == QLatin1String("panel plus")) {
            auto* panel = new ExplorerPanelView(1, false, {});
            placed(panel, theme.background);
            return panel->findChild<QWidget*>(QStringLiteral("addTabButton"));
        }
        if (kind == QLatin1String("check box")) {
            [[maybe_unused]] auto asking = explorer_dnd::confirmDrop(files(1), documents(), true);
            QWidget* d = topDialogNamed(QStringLiteral("confirmDropDialog"));
            return d ? d->findChild<QWidget*>(QStringLiteral("confirmDragAndDropBox")) : nullptr;
        }
        // The Remote Manager's controls.
        QPointer<RemoteManagerDialog> m = RemoteManagerDialog::show();
        // The manager makes its tiles again once the remotes are read: the
        // controls are looked at once the same tiles stay a while.
        [[maybe_unused]] const bool read = QTest::qWaitFor(
            [] { return FetchRemoteList::instance().state() == RemoteListState::success; }, 30000);
        QList<QWidget*> tiles;
        int same = 0;
        [[maybe_unused]] const bool settled = QTest::qWaitFor(
            [&] {
                if (!m)
                    return true;
                const QList<QWidget*> now = m->tiles();
                same = now == tiles && !now.isEmpty() ? same + 1 : 0;
                tiles = now;
                return same >= 5;
            },
            30000);
        const QString name = kind == QLatin1String("manager reload")  ? QStringLiteral("refreshButton")
                             : kind == QLatin1String("manager close") ? QStringLiteral("closeButton")
                             : kind == QLatin1String("add remote")    ? QStringLiteral("addRemoteTile")
                                                                      : QStringLiteral("editButton");
        QWidget* w = nullptr;
        [[maybe_unused]] const bool shown = QTest::qWaitFor(
            [&] {
                w = m ? m->findChild<QWidget*>(name) : nullptr;
                return w && w->isVisible() && w->width() > 0;
            },
            30000);
        return w;
    }

private slots:
    void initTestCase() {
        installConfirmDialog();
        m_server = std::make_unique<RcloneServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->lastError()));
        rctest::selectServer(*m_server, true);
        const auto r = m_server->call(QStringLiteral("config/create"), {{QStringLiteral("name"), QStringLiteral("solo")},
                                                                        {QStringLiteral("type"), QStringLiteral("memory")},
                                                                        {QStringLiteral("parameters"), QJsonObject()}});
        QCOMPARE(r.status, 200);
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().fetchAllRemoteDetails()));
        Preferences::instance().remove(TabConfig::tabsKey(1));
    }
    void cleanupTestCase() { m_server.reset(); }
    void init() {
        m_window = uitest::makeDialogWindow({1280, 800});
        QVERIFY(m_window);
        m_window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), m_window.get());
        m_settings->updateConfirmDragAndDrop(true);
    }
    void cleanup() {
        uitest::closeAllDialogs();
        m_window.reset();
    }

    // Each kind of control, in light English and dark German: named, and
    // marked round while it has the keys (3:1 against its look without them).
    void focusIsSeenAndNamed_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        const QStringList kinds{"question's cross", "compare display switch", "compare navigate", "compare find",
                                "copy button",      "manager reload",   "manager close",
                                "card button",      "add remote",       "panel plus",       "check box"};
        for (const QString& kind : kinds) {
            QTest::newRow(qPrintable(kind + QStringLiteral(", light-en"))) << kind << false << "en";
            QTest::newRow(qPrintable(kind + QStringLiteral(", dark-de"))) << kind << true << "de";
        }
    }
    void focusIsSeenAndNamed() {
        QFETCH(QString, kind);
        uitest::ThemeLanguageRow row;
        // The window's palette once its style sheet is set, as the program's window has it.
        m_window->setPalette(row.theme().palette());
        QPointer<QWidget> w = remember(showKind(kind));
        QVERIFY2(w, qPrintable(kind));
        QTRY_VERIFY(w->isVisible() && w->isEnabled());
        QVERIFY2(!accessibleName(w).trimmed().isEmpty(), qPrintable(uitest::stopText(w)));
        QVERIFY(w->focusPolicy() & Qt::TabFocus);

        // Without the keys (Tab takes them on where they are on it), then
        // with them (as Tab gives them).
        const auto tabAway = [this, &w] {
            if (!(w = control()))
                return false;
            if (w->hasFocus())
                QTest::keyClick(w, Qt::Key_Tab);
            return !w->hasFocus();
        };
        QTRY_VERIFY(tabAway());
        const QImage without = steadyPictureOf(m_window.get(), [this] { return control(); });
        QVERIFY(!without.isNull());
        QTRY_VERIFY((w = control()) && (w->setFocus(Qt::TabFocusReason), w->hasFocus()));
        Changed c;
        QImage with;
        const bool marked = QTest::qWaitFor(
            [&] {
                if (!(w = control()))
                    return false;
                with = pictureOf(m_window.get(), w);
                c = changedPixels(with, without);
                return marksTheControl(c, w->size(), with.devicePixelRatio());
            },
            10000);
        QVERIFY2(w, "the control went");
        // The control and what is round it, as a user sees it with the keys on it.
        const QRect around = QRect(w->mapTo(m_window.get(), QPoint(0, 0)), w->size()).adjusted(-24, -12, 24, 12);
        m_window->grab(around).save(uitest::grabDir() + QStringLiteral("/focus-") +
                                    QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_').remove(u'\'').remove(u',') +
                                    QStringLiteral(".png"));
        QVERIFY2(marked, qPrintable(uitest::stopText(w) + QStringLiteral(": ") + figures(c, w->size())));

        // The keys gone, the mark goes.
        QTRY_VERIFY(tabAway());
        QTRY_VERIFY2((w = control()) && changedPixels(pictureOf(m_window.get(), w), without).pixels == 0,
                     "the mark stays after the keys left");
    }

    // Once round each dialog by Tab, then back by Shift+Tab: every stop is a
    // control a user sees and a reader names.
    void everyTabStopIsSeenAndNamed_data() {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("question") << "question";
        QTest::newRow("New Connection") << "New Connection";
        QTest::newRow("About") << "About";
        QTest::newRow("Remote Manager") << "Remote Manager";
    }
    void everyTabStopIsSeenAndNamed() {
        QFETCH(QString, dialog);
        QWidget* d = nullptr;
        if (dialog == QLatin1String("question")) {
            DialogHost::instance().show(makeConfirmDialog(AppLocalizations::current().confirmCloseAppWhenJobsRunning(),
                                                          AppLocalizations::current().warning(),
                                                          AppLocalizations::current().proceed(), true));
            d = topDialogNamed(QStringLiteral("confirmDialog"));
        } else if (dialog == QLatin1String("New Connection")) {
            QPointer<NewConnectionDialog> n = NewConnectionDialog::show({}, {});
            d = n;
        } else if (dialog == QLatin1String("About")) {
            DialogHost::instance().show(about::makeMainAboutDialog());
            d = topDialogNamed(QStringLiteral("aboutDialog"));
        } else {
            QPointer<RemoteManagerDialog> m = RemoteManagerDialog::show();
            QTRY_VERIFY_WITH_TIMEOUT(m && m->findChild<QWidget*>(QStringLiteral("editButton")), 30000);
            d = m;
        }
        QVERIFY(d);
        QTRY_VERIFY2(focused() && d->isAncestorOf(focused()), qPrintable(uitest::stopText(focused())));
        for (bool backwards : {false, true}) {
            const uitest::TabWalk walk = uitest::walkByTab(d, backwards);
            QVERIFY2(walk.problems.isEmpty(), qPrintable(walk.problems.join(u'\n') + QStringLiteral("\nstops: ") +
                                                         walk.stops.join(QStringLiteral(", "))));
            QVERIFY2(walk.stops.size() >= 2, qPrintable(walk.stops.join(QStringLiteral(", "))));
        }
    }
};

QTEST_MAIN(TestFocusMarks)
#include "tst_focus_marks.moc"
