// Remote cards and the remote manager against a real rclone: usage of an alias
// to a local folder, "Not measured" for a backend without usage and for an
// answer past the time limit, the alias check before a delete, a confirmed
// delete, Open from the manager and from a compact card, no usage request on
// resizing, and pictures of the manager and of compact cards.
#include "controller/api/api.h"
#include "controller/fetch_remote_list.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "support/http_stub.h"
#include "support/rc_proxy.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "support/ui/ui_test_util.h"
#include "support/ui/view_checks.h"
#include "theme/app_theme.h"
#include "util/analytics/usage_data_collector.h"
#include "view/components/dialog_host.h"
#include "controller/tab_config.h"
#include "util/preferences.h"
#include "view/explorer/explorer_panel_keys.h"
#include "view/explorer/explorer_panel_view.h"
#include "view/remote/remote_manager_dialog.h"
#include "view/remote/remote_panel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QScopeGuard>
#include <QtMath>
#include <cmath>

namespace {
// A panel that records the tabs it is asked to add.
class FakePanel : public QWidget, public ExplorerPanelViewState {
public:
    // Names in the order of the calls. Tests compare the whole list, so a second call or one to
    // the wrong panel fails as much as a missing one.
    QStringList added;
    void resetTabs() override {}
    void selectOrAddTabUsingRemoteName(const QString&) override {}
    void addTab(const QString& name, const QString&, const QString&, bool) override { added << name; }
    void showMountDialog() override {}
    int selectedTabIndex() const override { return 0; }
};

// An explorer panel's services with the remote manager's cards for its overview.
ExplorerServices withRemoteCards() {
    // Sets the card factory alone and leaves the other services at their defaults, which is enough
    // for a panel that shows its overview of remotes.
    ExplorerServices services;
    services.remoteCard = &RemotePanel::explorerCard;
    return services;
}

// Gives an empty string when no dialog is open or the top one has no "dialogText" label, so a
// check on the text fails with a message and not with a null pointer.
QString topDialogText() {
    QWidget* top = DialogHost::instance().topDialog();
    const auto* l = top ? top->findChild<QLabel*>(QStringLiteral("dialogText")) : nullptr;
    return l ? l->text() : QString();
}

// The tiles end with the add tile, which is no RemotePanel; the cast gives null for it and the
// search passes on. A name without a card gives null. The manager is dereferenced at once, so it
// must still be open when this is called.
RemotePanel* cardNamed(RemoteManagerDialog* m, const QString& name) {
    for (QWidget* w : m->tiles())
        if (auto* card = qobject_cast<RemotePanel*>(w); card && card->remote()->currentRemoteName == name)
            return card;
    return nullptr;
}
} // namespace

// One rclone server and the application's singletons (remote list, dialog host, panel keys,
// preferences) are shared by all tests here. A test that points the application elsewhere or adds
// remotes puts that back itself, mostly through a scope guard, since a failed check returns at
// once. The tests run in the order they are declared, and "solo" is gone after
// confirmedDeleteRemovesCard().
class TestRemotePanel : public QObject {
    Q_OBJECT
    std::unique_ptr<RcloneServer> m_server;
    // The window the dialogs open in: made anew by init() and dropped by cleanup(), so no size or
    // dialog passes from one test to the next.
    std::unique_ptr<QWidget> m_window;

    // Makes the remote by a direct call to the server, past the application's own API, so
    // FetchRemoteList knows it only after the next fetch. A failed QCOMPARE leaves just this
    // helper: the test is marked as failed, but its caller runs on.
    void create(const QString& name, const QString& type, const QJsonObject& params = {}) {
        const auto r = m_server->call(QStringLiteral("config/create"),
                                      {{QStringLiteral("name"), name}, {QStringLiteral("type"), type},
                                       {QStringLiteral("parameters"), params}});
        QCOMPARE(r.status, 200);
    }

private slots:
    void initTestCase() {
        // Light is the base theme; tests that switch to dark set it back through a scope guard.
        uitest::useTheme(false);
        m_server = std::make_unique<RcloneServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->lastError()));
        rctest::selectServer(*m_server, true);
        QVERIFY(rctest::writeFile(m_server->dataDir() + QStringLiteral("/docs/a.txt"), QByteArray(4096, 'x')));
        // The remotes are chosen for their relations. "folder" leads to a real directory, so it
        // has usage to show. "base" and "base2" share the start of their names, and "a1" and "a2"
        // are aliases on one each, which tells a match on the whole name from one on its
        // beginning. "solo" has no alias and can be deleted.
        create(QStringLiteral("folder"), QStringLiteral("alias"), {{QStringLiteral("remote"), m_server->dataDir()}});
        create(QStringLiteral("base"), QStringLiteral("memory"));
        create(QStringLiteral("base2"), QStringLiteral("memory"));
        create(QStringLiteral("a1"), QStringLiteral("alias"), {{QStringLiteral("remote"), QStringLiteral("base:photos")}});
        create(QStringLiteral("a2"), QStringLiteral("alias"), {{QStringLiteral("remote"), QStringLiteral("base2:photos")}});
        create(QStringLiteral("solo"), QStringLiteral("memory"));
        // Several tests take their items from the list by name without fetching first, so it has
        // to be filled before the first of them runs.
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().fetchAllRemoteDetails()));
    }
    void init() {
        // Repeated for each test, because the one before may have failed while a stub or another
        // server was selected.
        rctest::selectServer(*m_server, true);
        m_window = uitest::makeDialogWindow({1400, 1000});
        QVERIFY(m_window);
    }
    // Runs after a failed test too. The event tap and panel 0 refer to locals of the test that has
    // just returned, so both are let go here before anything can call them. Dialogs are closed
    // while the window they lie in still exists, and the answer limit that lateAnswerNotMeasured()
    // shortens goes back to its default.
    void cleanup() {
        uitest::closeAllDialogs();
        explorerPanelKeys().attach(0, nullptr);
        m_window.reset();
        UsageDataCollector::instance().setEventTap({});
        API::setAnswerTimeout(API::kDefaultAnswerTimeoutMs);
    }

    void aliasToLocalFolderReportsUsage() {
        RemotePanel card(FetchRemoteList::instance().getRemoteItem(QStringLiteral("folder")), {}, false, 0);
        card.resize(266, 266);
        // The card asks for its usage when it is built, but the answer needs the event loop, so a
        // spy made after the constructor still catches the signal.
        QSignalSpy shown(&card, &RemotePanel::usageShown);
        QVERIFY(shown.wait(30000));
        QCOMPARE(card.usageState(), RemotePanel::UsageState::shown);
        QCOMPARE(card.legendLabels().mid(0, 2),
                 QStringList({AppLocalizations::current().used(), AppLocalizations::current().free()}));
        QVERIFY(card.pie());
        const QList<UsageSection> sections = card.pie()->sections();
        QCOMPARE(sections.size(), 2);  // local disks report no "other"
        QCOMPARE(card.pie()->gap(), 2);
        // Each title is rounded to one decimal by itself, so two of them can add up to 100.1:
        // shares of 33.35 and 66.65 may both round up, to 33.4 and 66.7. The limit of 0.11 allows
        // that one step and the error of adding doubles.
        double sum = 0;
        for (const UsageSection& s : sections) {
            sum += QStringView(s.title).chopped(1).toDouble();
            QVERIFY(s.title.endsWith(QLatin1Char('%')));
            // For "60.0%" the part after the point is "0%", two characters. A title without
            // decimals gives an empty part and fails.
            QCOMPARE(s.title.section(QLatin1Char('.'), 1).size(), 2);  // one decimal and "%"
        }
        QVERIFY2(qAbs(sum - 100.0) <= 0.11, qPrintable(QString::number(sum)));
    }

    // A value of -1 stands for a number the backend did not give. Without "other" there is no
    // third section, while a missing "used" still has its section at 0.0%. For the shares, "with
    // other" has 2 of 4 GiB used, thus 50.0%, and 1 of 4 for each of the rest.
    void sections_data() {
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("free");
        QTest::addColumn<qint64>("other");
        QTest::addColumn<QStringList>("titles");
        // The 64-bit type has to be kept in each row: QTest matches the type of the data against
        // its column, which is why the plain zeros and -1 are wrapped in qint64.
        const qint64 gib = 1LL << 30;
        QTest::newRow("60/40") << 60 * gib << 40 * gib << qint64(-1) << QStringList{"60.0%", "40.0%"};
        QTest::newRow("with other") << 2 * gib << gib << gib << QStringList{"50.0%", "25.0%", "25.0%"};
        QTest::newRow("free 0") << gib << qint64(0) << qint64(-1) << QStringList{"100.0%", "0.0%"};
        QTest::newRow("only free") << qint64(-1) << gib << qint64(-1) << QStringList{"0.0%", "100.0%"};
        // A total of 0 must give 0.0% twice and not the "nan" of a division by zero.
        QTest::newRow("total 0") << qint64(0) << qint64(0) << qint64(-1) << QStringList{"0.0%", "0.0%"};
    }
    void sections() {
        QFETCH(qint64, used);
        QFETCH(qint64, free);
        QFETCH(qint64, other);
        QFETCH(QStringList, titles);
        RemoteAbout about;
        about.used = used;
        about.free = free;
        about.other = other;
        QStringList got;
        for (const UsageSection& s : usageSections(about))
            got << s.title;
        QCOMPARE(got, titles);
        // The ring as drawn: from the top, clockwise, each section in its colour
        // over its share of the turn; a total of 0 draws the outline of an empty ring.
        UsagePie pie(usageSections(about));
        // At 120 by 120 the centre lies at 60, 60, and the ring reaches from 25 to 40 pixels away
        // from it.
        pie.resize(120, 120);
        const QImage img = pie.grab().toImage();
        const QPointF c = QRectF(pie.rect()).center();
        // The middle of the hole is never covered by a section, so its colour serves as the
        // measure for "nothing painted here".
        const QColor hole = img.pixelColor(c.toPoint());
        constexpr double kMidRing = 32.5; // the hole's radius is 25, the ring 15 wide
        double total = 0;
        for (const UsageSection& s : pie.sections())
            total += s.value;
        if (total <= 0) {
            // With the centre at 60 this reads the pixel 92, 60, half way between the ring's two
            // edges.
            QCOMPARE(img.pixelColor(QPoint(int(c.x() + kMidRing), int(c.y()))), hole); // not filled
            bool outline = false;
            // Looks from x = 98 to x = 102, round the outer radius of 40, because a thin smoothed
            // line may fall on either side of it. One differing pixel is enough.
            for (int dx = -2; dx <= 2; ++dx)
                outline |= img.pixelColor(QPoint(int(c.x()) + 40 + dx, int(c.y()))) != hole;
            QVERIFY(outline);
            // With a total of 0 the angles further down would divide by zero.
            return;
        }
        // Across each section's turn (its title aside, drawn in its middle) the
        // ring has the section's colour, and never another section's.
        double before = 0;
        for (const UsageSection& s : pie.sections()) {
            // A section of 0 has no turn to sample, so the check that samples were taken would
            // fail for it. Skipping the addition to "before" changes nothing, as it would add 0.
            if (s.value <= 0)
                continue;
            // Angles are counted as in mathematics: 90 degrees is the top, and going down from
            // there is clockwise. With 50, 25 and 25 percent the sections run from 90 to -90, on
            // to -180 and on to -270, which is the top again.
            const double from = 90.0 - 360.0 * before / total;
            const double to = 90.0 - 360.0 * (before + s.value) / total;
            int samples = 0, own = 0, others = 0;
            // Five degrees at either end are left out, where the gap and the smoothed edges mix
            // colours. For 60 percent, 216 degrees, that leaves 103 angles at four radii, 412
            // samples; a quarter of the ring gives 160.
            for (double angle = from - 5; angle > to + 5; angle -= 2) {
                // All four radii keep 2 pixels or more from the ring's edges at 25 and 40.
                for (double radius : {27.0, 30.0, 35.0, 38.0}) {
                    const double rad = qDegreesToRadians(angle);
                    // The sine is subtracted because y grows downwards in an image.
                    const QRgb got = img.pixel(qRound(c.x() + radius * std::cos(rad)), qRound(c.y() - radius * std::sin(rad)));
                    ++samples;
                    own += got == s.color.rgb() ? 1 : 0;
                    // Counts a pixel that has the exact colour of another section which is really
                    // drawn. Letters and smoothed pixels match neither colour, so they lower "own"
                    // but do not raise "others".
                    for (const UsageSection& o : pie.sections())
                        others += o.value > 0 && o.color != s.color && got == o.color.rgb() ? 1 : 0;
                }
            }
            // More than half is asked and not all, since the title hides a part of its section.
            // The count of foreign colours has no such allowance.
            QVERIFY2(samples > 0 && own * 2 > samples, qPrintable(QStringLiteral("%1 of %2").arg(own).arg(samples)));
            QCOMPARE(others, 0);
            before += s.value;
        }
    }

    // Each percent on the ring reads in both themes: the pixels of its letters
    // (found by painting the label's outline alone into a mask) stand out by
    // 4.5:1 from the pixels round them, whatever lies there (a section, the
    // card, a neighbouring label). Usage from the real rclone (a local folder)
    // and from fixed answers with three sections and with slivers.
    void percentLabelsReadInBothThemes_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QByteArray>("answer");  // empty: the real rclone's local folder
        QTest::addColumn<int>("labels");
        // Each row runs in light and in dark. The fixed answers give 50, 25 and 25 percent, and 1,
        // 98 and 1 percent; in the latter the two narrow sections meet at the top of the ring, so
        // their labels come close to each other.
        for (const bool dark : {false, true}) {
            const char* theme = dark ? "dark" : "light";
            QTest::addRow("%s, local folder", theme) << dark << QByteArray() << 2;
            QTest::addRow("%s, used free other", theme) << dark << QByteArray(R"({"used":2000,"free":1000,"other":1000})") << 3;
            QTest::addRow("%s, slivers", theme) << dark << QByteArray(R"({"used":10,"free":980,"other":10})") << 3;
        }
    }
    void percentLabelsReadInBothThemes() {
        QFETCH(bool, dark);
        QFETCH(QByteArray, answer);
        QFETCH(int, labels);
        uitest::useTheme(dark);
        // The checks below return from the function when they fail, so the theme is put back by a
        // guard and not by a last line.
        const auto light = qScopeGuard([] { uitest::useTheme(false); });
        HttpStub stub;
        // Without a fixed answer the card asks the real server that init() selected; with one, the
        // stub takes its place until the end of the test.
        if (!answer.isEmpty()) {
            QVERIFY(stub.listen());
            HttpStub::Response r;
            r.body = answer;
            stub.setResponse(r);
            rctest::selectAddress(stub.address());
        }
        QWidget frame;
        uitest::dressLikeRoot(&frame);
        // The frame paints its own background, so the picture has a defined colour behind the card
        // and its labels.
        frame.setAutoFillBackground(true);
        auto* box = new QHBoxLayout(&frame);
        box->setContentsMargins(0, 0, 0, 0);
        // For the stub a made-up item will do: the card needs a name to ask for, not an entry in
        // the fetched list.
        RemoteItemPtr remote = answer.isEmpty() ? FetchRemoteList::instance().getRemoteItem(QStringLiteral("folder"))
                                                : RemoteItemPtr::create(QStringLiteral("drive"), QStringLiteral("drive"));
        auto* card = new RemotePanel(remote, {}, false, 0);
        QSignalSpy shown(card, &RemotePanel::usageShown);
        box->addWidget(card);
        frame.resize(266, 266);  // a cell of the manager's grid
        frame.show();
        QVERIFY(shown.wait(30000));
        QCOMPARE(card->usageState(), RemotePanel::UsageState::shown);
        UsagePie* pie = card->pie();
        QVERIFY(pie);
        // The signal can come before the layout has given the pie its place. The outlines and the
        // picture have to belong to the same, final size.
        QTRY_VERIFY(pie->isVisible() && pie->height() >= pie->minimumSizeHint().height());
        // From here on two sets of coordinates are in use: the picture and the mask count device
        // pixels, the outlines and widget positions logical ones. The ratio joins them.
        const QImage picture = frame.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal dpr = picture.devicePixelRatio();
        const QList<QPainterPath> outlines = pie->titleOutlines();
        QCOMPARE(int(outlines.size()), labels);
        const QPoint origin = pie->mapTo(&frame, QPoint(0, 0));
        for (int i = 0; i < outlines.size(); ++i) {
            const QPainterPath& outline = outlines.at(i);
            // The whole label inside the pie's area.
            QVERIFY2(QRectF(pie->rect()).contains(outline.boundingRect()), qPrintable(QString::number(i)));
            // Coverage of the letters, pixel by pixel, on the picture's grid.
            QImage mask(picture.size(), QImage::Format_Grayscale8);
            // Starts from 0, no coverage, as a new QImage holds undefined data.
            mask.fill(0);
            {
                // The block ends the painter before the mask is read. The mask has the picture's
                // size in device pixels but no ratio of its own, so the scale is set by hand. It
                // comes before the translation, which makes the origin count in logical pixels as
                // well.
                QPainter p(&mask);
                p.setRenderHint(QPainter::Antialiasing);
                p.scale(dpr, dpr);
                p.translate(origin);
                p.fillPath(outline, Qt::white);
            }
            // Four logical pixels more on each side hold the band of three that is examined round
            // the letters, with one to spare for rounding.
            const QRect around = QRectF(QPointF(origin) + outline.boundingRect().topLeft(), outline.boundingRect().size())
                                     .toAlignedRect()
                                     .adjusted(-4, -4, 4, 4);
            const QRect area(QPoint(int(around.left() * dpr), int(around.top() * dpr)),
                             QSize(int(around.width() * dpr), int(around.height() * dpr)));
            // Pixels further than "inner" and up to "ring" from a letter count as its
            // surroundings. At a ratio of 1 these are distances 2 and 3, at a ratio of 2 distances
            // 3 to 6. The nearest ones are left out, as smoothing may have tinted them.
            const int ring = qCeil(3 * dpr), inner = qCeil(1 * dpr);
            const auto covered = [&](int x, int y) {
                // The bounds are tested first: near the picture's edge the search asks for places
                // outside the mask, where reading a scan line would leave its memory.
                return mask.rect().contains(x, y) && mask.constScanLine(y)[x] > 0;
            };
            // Distance (in whole pixels, square neighbourhood) to the nearest covered pixel, up to `ring`.
            const auto distance = [&](int x, int y) {
                // Goes outwards square by square and looks just at each square's border, so the
                // first hit is the nearest. Distance 0 is the pixel itself. Without a hit the
                // result is ring + 1, which the caller's range leaves out.
                for (int d = 0; d <= ring; ++d)
                    for (int dy = -d; dy <= d; ++dy)
                        for (int dx = -d; dx <= d; ++dx)
                            if ((qAbs(dx) == d || qAbs(dy) == d) && covered(x + dx, y + dy))
                                return d;
                return ring + 1;
            };
            QList<QRgb> ink;
            QList<QRgb> round;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    if (!picture.rect().contains(x, y))
                        continue;
                    // From 230 of 255 on the pixel is nearly all letter and shows its true colour.
                    // One with less coverage is a blend: its distance is 0, so it goes into
                    // neither list.
                    if (mask.constScanLine(y)[x] >= 230)
                        ink << picture.pixel(x, y);
                    else if (const int d = distance(x, y); d > inner && d <= ring)
                        round << picture.pixel(x, y);
                }
            // Without these minimums a label that was not drawn would pass, since no surrounding
            // pixel could be weak, and taking the middle of an empty list would read out of range.
            QVERIFY2(ink.size() >= 20 && round.size() >= 50, qPrintable(QStringLiteral("%1 ink, %2 round").arg(ink.size()).arg(round.size())));
            // The letters' colour: the middle of their pixels by lightness.
            std::sort(ink.begin(), ink.end(), [](QRgb a, QRgb b) { return qGray(a) < qGray(b); });
            // The middle one of the sorted pixels is not moved by a few blended ones at the light
            // or the dark end, as an average would be.
            const QColor letters(ink.at(ink.size() / 2));
            // Up to 2 percent of the pixels may fall short: of 200 round a label, 4 pass and 5
            // fail.
            int weak = 0;
            // 21:1, black on white, is the highest contrast there is, so a lower value found
            // replaces it.
            double worst = 21;
            QColor worstAt;
            for (QRgb px : round) {
                const double c = uitest::contrastRatio(letters, QColor(px));
                if (c < 4.5)
                    ++weak;
                if (c < worst) {
                    worst = c;
                    worstAt = QColor(px);
                }
            }
            // A few pixels of a rounded corner aside, all of the surroundings.
            QVERIFY2(weak * 50 <= round.size(),
                     qPrintable(QStringLiteral("label %1 (%2): %3 of %4 pixels round the letters %5 below 4.5:1 (worst %6:1 on %7)")
                                    .arg(i)
                                    .arg(pie->sections().value(i).title)
                                    .arg(weak)
                                    .arg(round.size())
                                    .arg(letters.name())
                                    .arg(worst, 0, 'f', 2)
                                    .arg(worstAt.name())));
        }
        // Leaves the stub's address before the stub goes out of scope.
        rctest::selectServer(*m_server, true);
    }

    // The signal comes for a failed measurement too, so the same wait serves here. The card then
    // has a message and no ring.
    void backendWithoutUsageNotMeasured() {
        RemotePanel card(FetchRemoteList::instance().getRemoteItem(QStringLiteral("base")), {}, false, 0);
        QSignalSpy shown(&card, &RemotePanel::usageShown);
        QVERIFY(shown.wait(30000));
        QCOMPARE(card.usageState(), RemotePanel::UsageState::notMeasured);
        QCOMPARE(card.usageMessage(), AppLocalizations::current().notMeasured());
        QVERIFY(!card.pie());
    }

    void lateAnswerNotMeasured() {
        HttpStub stub;
        QVERIFY(stub.listen());
        HttpStub::Response late;
        // The answer would be a good one, and comes after ten times the limit of 300 ms set below.
        // If the limit were not kept, the card would show a ring and the state would differ.
        late.delayMs = 3000;
        late.body = R"({"used":1,"free":1})";
        stub.setResponse(late);
        rctest::selectAddress(stub.address());
        API::setAnswerTimeout(300);
        // Built by hand, since the fetched list holds no "slow".
        RemotePanel card(RemoteItemPtr::create(QStringLiteral("slow"), QStringLiteral("drive")), {}, true, 0);
        QSignalSpy shown(&card, &RemotePanel::usageShown);
        QVERIFY(shown.wait(30000));
        QCOMPARE(card.usageState(), RemotePanel::UsageState::notMeasured);
        QCOMPARE(card.usageMessage(), AppLocalizations::current().notMeasured());
    }

    void deleteWarnsAboutAliases() {
        QStringList events;
        // The tap writes into a local list; cleanup() takes it away once the test has returned.
        UsageDataCollector::instance().setEventTap([&](const QString& n, const nlohmann::ordered_json&) { events << n; });
        RemotePanel card(FetchRemoteList::instance().getRemoteItem(QStringLiteral("base")), {}, false, 0);
        card.remove();
        const QString text = topDialogText();
        // The colon, the space and the full stop are part of the match, so "a1" has to be the
        // whole list of aliases and not one name among several.
        QVERIFY2(text.contains(QLatin1String(": a1.")), qPrintable(text));  // "base2:" does not count for "base"
        QVERIFY(!text.contains(QLatin1String("a2")));
        // One event for asking, while nothing has been confirmed. The remote must still be in the
        // list after it.
        QCOMPARE(events, QStringList{QStringLiteral("click_delete_remote")});
        QVERIFY(FetchRemoteList::instance().getRemoteItem(QStringLiteral("base")));
    }

    // A server without remotes: the manager at 1024 × 768 is the "+" tile's
    // row high and shows no scroll bar.
    void anEmptyManagerShowsNoScrollBar() {
        // Declared before the guard below, so it is destroyed after it: the real server is
        // selected again while this one still runs.
        RcloneServer empty;
        QVERIFY2(empty.start(), qPrintable(empty.lastError()));
        rctest::selectServer(empty, true);
        const auto back = qScopeGuard([this] {
            rctest::selectServer(*m_server, true);
            QCoro::waitFor(FetchRemoteList::instance().fetchAllRemoteDetails());
        });
        // The list still holds the other server's remotes until it is fetched anew, and the
        // manager would open with their cards.
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().fetchAllRemoteDetails()));
        QVERIFY(FetchRemoteList::instance().remoteItems().isEmpty());
        m_window->resize(1024, 768);
        QPointer<RemoteManagerDialog> m = RemoteManagerDialog::show();
        QTRY_VERIFY(m && m->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(FetchRemoteList::instance().state(), RemoteListState::success, 30000);
        QCOMPARE(m->tiles().size(), 1);
        // Carries out layout requests that are still queued, which could show or hide a scroll bar
        // after the look at them.
        QCoreApplication::sendPostedEvents();
        QStringList bars;
        // Searches the whole window, not just the grid, and collects the names so that a failure
        // tells which area has the bar.
        for (QScrollArea* area : m_window->findChildren<QScrollArea*>())
            if (area->isVisible() && area->verticalScrollBar()->isVisible())
                bars << area->objectName();
        QVERIFY2(bars.isEmpty(), qPrintable(bars.join(QStringLiteral(", "))));
        auto* grid = m->findChild<QScrollArea*>(QStringLiteral("remoteGrid"));
        QVERIFY(grid);
        // Equal heights mean that the grid is one row high, with no empty space under the add
        // tile.
        QCOMPARE(grid->height(), m->tiles().first()->height());
    }

    void confirmedDeleteRemovesCard() {
        QStringList events;
        UsageDataCollector::instance().setEventTap([&](const QString& n, const nlohmann::ordered_json&) { events << n; });
        QPointer<RemoteManagerDialog> m = RemoteManagerDialog::show();
        QTRY_VERIFY_WITH_TIMEOUT(cardNamed(m, QStringLiteral("solo")), 30000);
        // Opening the manager starts a fetch. The card is looked up again after it has ended, so
        // that the delete does not run into that fetch or use a card from before it.
        QTRY_COMPARE_WITH_TIMEOUT(FetchRemoteList::instance().state(), RemoteListState::success, 30000);
        RemotePanel* card = cardNamed(m, QStringLiteral("solo"));
        QVERIFY(card);
        card->remove();
        QWidget* confirm = DialogHost::instance().topDialog();
        // No alias leads to "solo", so the plain question appears and not the warning that "base"
        // gets.
        QCOMPARE(confirm->objectName(), QStringLiteral("confirmDeleteDialog"));
        QVERIFY(topDialogText().contains(QLatin1String("solo")));
        confirm->findChild<QAbstractButton*>(QStringLiteral("confirmDeleteButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!cardNamed(m, QStringLiteral("solo")), 30000);
        QVERIFY(m);  // the manager stays open
        // The remote has to leave the list as well as the grid, or the next build of the cards
        // would bring it back.
        QVERIFY(!FetchRemoteList::instance().getRemoteItem(QStringLiteral("solo")));
        // One event comes from remove(), as in deleteWarnsAboutAliases(), and a second one after
        // the button that confirms.
        QCOMPARE(events.count(QStringLiteral("click_delete_remote")), 2);
    }

    void openFromManagerAndCompactCard() {
        // Both panels are attached so that a tab added to the wrong one shows up in its list.
        FakePanel panel0, panel1;
        explorerPanelKeys().attach(0, &panel0);
        explorerPanelKeys().attach(1, &panel1);
        QPointer<RemoteManagerDialog> m = RemoteManagerDialog::show();
        QTRY_VERIFY_WITH_TIMEOUT(cardNamed(m, QStringLiteral("folder")), 30000);
        // Cards in the manager open in panel 0 and close the manager, which the QPointer shows by
        // turning null.
        cardNamed(m, QStringLiteral("folder"))->findChild<QAbstractButton*>(QStringLiteral("openButton"))->click();
        QTRY_VERIFY(!m);  // the manager closed
        QCOMPARE(panel0.added, QStringList{QStringLiteral("folder")});
        // A compact card leaves everything open and adds to its own panel.
        QPointer<RemoteManagerDialog> other = RemoteManagerDialog::show();
        // The last argument is the panel the card belongs to. This card stands by itself, outside
        // the manager, so nothing but its button can reach panel 1.
        RemotePanel compact(FetchRemoteList::instance().getRemoteItem(QStringLiteral("base")), {}, true, 1);
        compact.findChild<QAbstractButton*>(QStringLiteral("openButton"))->click();
        QVERIFY(other);
        QCOMPARE(panel1.added, QStringList{QStringLiteral("base")});
        QVERIFY(compact.findChild<QAbstractButton*>(QStringLiteral("editButton")) == nullptr);
        // cleanup() detaches key 0 only, and panel1 ends with this function.
        explorerPanelKeys().attach(1, nullptr);
    }

    // In the manager at the window's first size, each card's Edit, Delete and
    // Open show their whole texts with room round them, side by side inside
    // the card, in German ("Bearbeiten") as in English.
    void cardButtonsShowTheirWholeTexts_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("edit");
        QTest::newRow("en") << QLocale(QLocale::English, QLocale::UnitedStates) << QStringLiteral("Edit");
        QTest::newRow("de") << QLocale(QLocale::German, QLocale::Germany) << QStringLiteral("Bearbeiten");
    }
    void cardButtonsShowTheirWholeTexts() {
        QFETCH(QLocale, locale);
        QFETCH(QString, edit);
        // Set before the manager is built, so its cards start out with the texts under test.
        AppLanguage::instance().setApplicationLocale(locale);
        const auto english = qScopeGuard(
            [] { AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates)); });
        m_window->resize(1280, 800);
        QPointer<RemoteManagerDialog> m = RemoteManagerDialog::show();
        QTRY_VERIFY_WITH_TIMEOUT(cardNamed(m, QStringLiteral("folder")), 30000);
        // Gathers faults as text and makes no checks of its own, so it can be asked again and
        // again until the layout has settled, and the last failure names each bad button.
        const auto faults = [&m] {
            QStringList out;
            for (QWidget* tile : m->tiles()) {
                auto* card = qobject_cast<RemotePanel*>(tile);
                // The add tile has none of these buttons.
                if (!card)
                    continue;
                QList<QAbstractButton*> buttons;
                for (const char* name : {"editButton", "deleteButton", "openButton"})
                    if (auto* b = card->findChild<QAbstractButton*>(QLatin1String(name)); b && b->isVisible())
                        buttons << b;
                if (buttons.size() != 3)
                    out << QStringLiteral("%1 shows %2 buttons").arg(card->remote()->currentRemoteName).arg(buttons.size());
                // Holds the last pixel column of the button before. A button at 10 that is 50 wide
                // ends at 59, so the next may start at 60 and touch it, but not at 59. The start
                // value of 0 asks the first button to keep off the card's left edge.
                int right = 0;
                for (QAbstractButton* b : buttons) {
                    // Buttons may lie in nested widgets, so their places are mapped to the card
                    // before they are compared with it and with each other.
                    const QRect r(b->mapTo(card, QPoint(0, 0)), b->size());
                    // The text, and the open icon before it, with 8 px on either side at least.
                    const int text = QFontMetrics(b->font()).horizontalAdvance(b->text()) +
                                     (b->objectName() == QLatin1String("openButton") ? 21 : 0);
                    // A text 50 pixels wide needs a button of 66, or of 87 for Open with its icon.
                    if (text + 16 > b->width())
                        out << QStringLiteral("%1: \"%2\" needs %3 px with its room, has %4")
                                   .arg(card->remote()->currentRemoteName, b->text()).arg(text + 16).arg(b->width());
                    if (!card->rect().contains(r))
                        out << QStringLiteral("%1: \"%2\" lies outside its card").arg(card->remote()->currentRemoteName, b->text());
                    if (r.left() <= right)
                        out << QStringLiteral("%1: \"%2\" overlaps the button before it").arg(card->remote()->currentRemoteName, b->text());
                    if (b->font().pixelSize() < 9)
                        out << QStringLiteral("%1: \"%2\" in %3 px letters").arg(card->remote()->currentRemoteName, b->text()).arg(b->font().pixelSize());
                    right = r.right();
                }
            }
            return out;
        };
        QTRY_VERIFY2(faults().isEmpty(), qPrintable(faults().join(u'\n')));
        // Shows that the widths above were measured on the text of the wanted language.
        QCOMPARE(cardNamed(m, QStringLiteral("folder"))->findChild<QAbstractButton*>(QStringLiteral("editButton"))->text(), edit);
    }

    void resizingAsksNothing() {
        HttpStub stub;
        QVERIFY(stub.listen());
        // Stands in for a server with four remotes, so that each request for usage can be counted.
        // Requests on other paths get the stub's default response.
        stub.setResponder([](const HttpStub::Received& r) {
            HttpStub::Response out;
            if (r.path.endsWith("config/listremotes"))
                out.body = R"({"remotes":["r1","r2","r3","r4"]})";
            else if (r.path.endsWith("config/get"))
                out.body = R"({"type":"memory"})";
            else if (r.path.endsWith("operations/about"))
                out.body = R"({"used":100,"free":300})";
            return out;
        });
        rctest::selectAddress(stub.address());
        const auto abouts = [&] {
            return std::count_if(stub.received().begin(), stub.received().end(),
                                 [](const HttpStub::Received& r) { return r.path.endsWith("operations/about"); });
        };
        // The list is loaded from the stub before the manager opens, so the first cards are
        // already the four that are counted.
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().reload()));
        QPointer<RemoteManagerDialog> m = RemoteManagerDialog::show();
        QTRY_COMPARE_WITH_TIMEOUT(int(m->tiles().size()), 5, 30000);  // four cards and the add tile
        // Cards ask once when built: on opening, and again as the fetch that
        // opening starts begins and as it ends.
        QTRY_COMPARE_WITH_TIMEOUT(int(abouts()), 12, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(FetchRemoteList::instance().state() != RemoteListState::loading, 30000);
        // The wait above passes as soon as the twelfth request (4 cards, 3 times) has come. The
        // pause gives a thirteenth the time to appear, and the count is then checked again.
        QTest::qWait(200);
        const auto before = abouts();
        QCOMPARE(int(before), 12);
        // The window is resized and each tile by itself too, so the cards get a new size even
        // where the layout would have kept the old one.
        m_window->resize(1100, 950);
        for (QWidget* tile : m->tiles())
            tile->resize(150, 150);
        QApplication::processEvents();
        QTest::qWait(300);
        QCOMPARE(abouts(), before);
        // Refresh twice quickly: one fetch.
        const auto lists = [&] {
            return std::count_if(stub.received().begin(), stub.received().end(),
                                 [](const HttpStub::Received& r) { return r.path.endsWith("config/listremotes"); });
        };
        const auto listsBefore = lists();
        // No event is handled between the two calls, so the second one meets the fetch that the
        // first has just begun and must not add its own.
        m->refresh();
        m->refresh();
        QTRY_VERIFY_WITH_TIMEOUT(FetchRemoteList::instance().state() != RemoteListState::loading, 30000);
        QCOMPARE(lists(), listsBefore + 1);
        // The list now holds the stub's r1 to r4; later tests look for the real remotes by name.
        rctest::selectServer(*m_server, true);
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().fetchAllRemoteDetails()));
    }

    // A card whose remote is listed again stays, and its ring moves to the new
    // numbers evenly over 150 ms (stepped through here, frame by frame).
    void aKeptCardMovesItsRingToTheNewNumbers() {
        HttpStub stub;
        QVERIFY(stub.listen());
        // Decides which numbers are sent: requests 1 to 3 get 600 and 400, later ones 200 and 800.
        // It also tells the test how many have been made.
        int abouts = 0;
        stub.setResponder([&abouts](const HttpStub::Received& r) {
            HttpStub::Response out;
            if (r.path.endsWith("config/listremotes"))
                out.body = R"({"remotes":["ring"]})";
            else if (r.path.endsWith("config/get"))
                out.body = R"({"type":"memory"})";
            else if (r.path.endsWith("operations/about"))
                out.body = ++abouts <= 3 ? R"({"used":600,"free":400})" : R"({"used":200,"free":800})";
            return out;
        });
        rctest::selectAddress(stub.address());
        // Declared after the stub, so it leaves the stub's address while the stub is still there.
        const auto restore = qScopeGuard([this] {
            rctest::selectServer(*m_server, true);
            QCoro::waitFor(FetchRemoteList::instance().fetchAllRemoteDetails());
        });
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().reload()));
        QPointer<RemoteManagerDialog> m = RemoteManagerDialog::show();
        QVERIFY(m);
        // Opening asks three times (the cards, and the fetch's start and end).
        const auto showing = [&m](double used) {
            // A section's value is its percentage, not bytes: 600 of 1000 is 60.0. The ring counts
            // as showing it once no change is running, since during one the values lie between the
            // old and the new numbers.
            RemotePanel* card = cardNamed(m, QStringLiteral("ring"));
            return card && card->pie() && card->pie()->sections().size() == 2 &&
                   qFuzzyCompare(card->pie()->sections()[0].value, used) &&
                   !(card->pie()->change() && card->pie()->change()->state() != QAbstractAnimation::Stopped);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(FetchRemoteList::instance().state() == RemoteListState::success && abouts == 3 &&
                                      showing(60.0),
                                  "the card never showed the first numbers", 30000);
        QPointer<RemotePanel> card = cardNamed(m, QStringLiteral("ring"));
        // Each change of the ring is held at its start as it begins.
        int held = 0;
        // The receiver that the connection below depends on. It is declared after "held", so it is
        // destroyed first and no signal can reach the counter afterwards.
        QObject hold;
        // Runs directly inside the signal, when the change has been started already. Pausing it
        // there and setting its time to 0 keeps the real clock out of the test, whatever the speed
        // of the machine.
        connect(card.data(), &RemotePanel::usageShown, &hold, [&] {
            if (QVariantAnimation* a = card->pie() ? card->pie()->change() : nullptr;
                a && a->state() == QAbstractAnimation::Running) {
                a->pause();
                a->setCurrentTime(0);
                ++held;
            }
        });
        m->refresh();
        // A refresh asks twice, as the fetch starts and as it ends, which makes 3 + 2 = 5. Both
        // answers carry the new numbers, so the change may begin with either.
        QTRY_VERIFY2_WITH_TIMEOUT(FetchRemoteList::instance().state() == RemoteListState::success && abouts == 5 &&
                                      held > 0,
                                  "the ring never began to change", 30000);
        QCOMPARE(cardNamed(m, QStringLiteral("ring")), card.data());  // the same card, not a new one
        UsagePie* pie = card->pie();
        QVariantAnimation* change = pie->change();
        QCOMPARE(change->duration(), 150);
        QCOMPARE(change->easingCurve().type(), QEasingCurve::Linear);
        // The ring's bottom lies in the used section at the start (216 of 360
        // degrees from the top) and in the free one half way (144 degrees).
        const auto bottom = [pie] {
            // A point 32 pixels under the centre lies in the ring, which reaches from 25 to 40.
            const QImage frame = pie->grab().toImage();
            return frame.pixelColor(QPoint(pie->width() / 2, pie->height() / 2 + 32));
        };
        const auto near = [](const QColor& a, const QColor& b) {
            // Adds up the differences of the three channels, so a slight shift from drawing passes
            // while the two section colours stay apart.
            return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 30;
        };
        QCOMPARE(pie->sections()[0].value, 60.0);
        const QColor atStart = bottom();
        QVERIFY2(near(atStart, RemotePanel::kUsedColor), qPrintable(atStart.name()));
        QVERIFY(uitest::saveGrab(card, QStringLiteral("ring-change"), QStringLiteral("0ms")));
        // 75 of 150 ms in a linear change is half way: used goes from 60 to 20 and stands at 40,
        // free goes from 40 to 80 and stands at 60.
        change->setCurrentTime(75);
        QVERIFY(uitest::saveGrab(card, QStringLiteral("ring-change"), QStringLiteral("75ms")));
        QVERIFY2(qAbs(pie->sections()[0].value - 40.0) < 0.01, qPrintable(QString::number(pie->sections()[0].value)));
        QVERIFY2(qAbs(pie->sections()[1].value - 60.0) < 0.01, qPrintable(QString::number(pie->sections()[1].value)));
        const QColor halfWay = bottom();
        QVERIFY2(near(halfWay, RemotePanel::kFreeColor), qPrintable(halfWay.name()));
        // Let go: it ends on the new numbers exactly.
        disconnect(card.data(), &RemotePanel::usageShown, &hold, nullptr);
        change->resume();
        // Waits for the change to stop as well as for the value, so the titles below are the final
        // ones.
        QTRY_VERIFY2_WITH_TIMEOUT(showing(20.0), "the ring did not end on the new numbers", 30000);
        QCOMPARE(pie->sections()[0].title, QStringLiteral("20.0%"));
        QCOMPARE(pie->sections()[1].title, QStringLiteral("80.0%"));
        uitest::closeAllDialogs();
    }

    // More cards than three rows hold: the grid scrolls with the wheel down to
    // the add tile at its end.
    void gridScrollsAndAddTile() {
        const QStringList extra{"scroll1", "scroll2", "scroll3", "scroll4"};
        for (const QString& name : extra)
            create(name, QStringLiteral("memory"));
        // The remotes were made on the shared server, so they are deleted there, after a failed
        // check too, and the list is fetched again without them.
        const auto removeExtra = qScopeGuard([&] {
            for (const QString& name : extra)
                m_server->call(QStringLiteral("config/delete"), {{QStringLiteral("name"), name}});
            QCoro::waitFor(FetchRemoteList::instance().fetchAllRemoteDetails());
        });
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().reload()));
        // Five remotes are left once "solo" has been deleted, and four are added here. With the
        // add tile that makes ten cells.
        QVERIFY(FetchRemoteList::instance().remoteItems().size() >= 9);
        QPointer<RemoteManagerDialog> m = RemoteManagerDialog::show();
        QTRY_VERIFY_WITH_TIMEOUT(FetchRemoteList::instance().state() == RemoteListState::success, 30000);
        QTRY_COMPARE(m->tiles().size(), FetchRemoteList::instance().remoteItems().size() + 1);
        QCOMPARE(m->tiles().last()->objectName(), QStringLiteral("addRemoteTile"));
        QCOMPARE(m->tiles().first()->width(), m->tiles().first()->height());  // square cells
        QWidget* viewport = m->grid()->viewport();
        QScrollBar* bar = m->grid()->verticalScrollBar();
        QWidget* add = m->tiles().last();
        // True when the whole tile lies in the visible part, not just its upper edge; its place is
        // mapped to the viewport and so moves with scrolling.
        const auto addTileShown = [&] {
            return viewport->rect().contains(QRect(add->mapTo(viewport, QPoint(0, 0)), add->size()));
        };
        // The range of the bar is set by the layout, which may run after the tiles exist.
        QTRY_VERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        QVERIFY(!addTileShown());
        // At most 50 turns of the wheel, so a grid that does not scroll fails the comparison below
        // and does not hang the test.
        for (int i = 0; i < 50 && bar->value() < bar->maximum(); ++i) {
            const QPointF at = QRectF(viewport->rect()).center();
            // -120 is one notch of a common mouse wheel, towards the user, which scrolls down.
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
        }
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(addTileShown());
        // Made after the manager has opened, so the one signal counted is that of the dialog
        // behind the add tile.
        QSignalSpy opened(&DialogHost::instance(), &DialogHost::dialogOpened);
        qobject_cast<QAbstractButton*>(m->tiles().last())->click();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().value<QWidget*>()->objectName(), QStringLiteral("remoteConfigDialog"));
    }

    // One remote whose settings rclone does not give stays in the manager, in
    // the explorer's cards and in its "+" menu, and each says so and why.
    void aRemoteWhoseSettingsCannotBeReadIsShownAndSaysWhy() {
        // The proxy stands between the application and the real server and replaces two answers.
        // An empty Answer lets the request through, which is how "base" still gets its type.
        RcProxy proxy(m_server->address());
        QVERIFY(proxy.listen());
        ConnectionController::instance().replaceSelectionForTests(rctest::connectionTo(*m_server, false, proxy.address()));
        proxy.setRule([](const RcProxy::Request& r) {
            const QString name = r.body.value("name").toString();
            if (r.path == "/config/get" && name == QLatin1String("base2"))
                return RcProxy::Answer{500, R"({"error":"base2 unreadable","status":500})"};
            if (r.path == "/config/get" && name == QLatin1String("late"))
                return RcProxy::Answer{500, R"({"error":"late unreadable","status":500})"};
            return RcProxy::Answer{};
        });
        // This goes straight to the server and not through the proxy. "late" does lead to
        // "folder", which the application cannot find out, as its settings are refused.
        create(QStringLiteral("late"), QStringLiteral("alias"), {{QStringLiteral("remote"), QStringLiteral("folder:x")}});
        // The direct connection is selected before the reload, so the settings of "base2" are read
        // again for the tests that follow.
        const auto restore = qScopeGuard([this] {
            m_server->call(QStringLiteral("config/delete"), {{QStringLiteral("name"), QStringLiteral("late")}});
            rctest::selectServer(*m_server, true);
            QCoro::waitFor(FetchRemoteList::instance().reload());
        });
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().reload()));
        const AppLocalizations& t = AppLocalizations::current();
        const QString note = t.remoteSettingsUnreadable();
        // The reason joins the status and the error text of the proxy's answer, so a user sees
        // what the server said.
        const QString reason = t.remoteSettingsUnreadableReason(QStringLiteral("base2"), QStringLiteral("status 500: base2 unreadable"));
        QVERIFY(FetchRemoteList::instance().getRemoteItem(QStringLiteral("base2")));

        // Takes the list of cards as an argument, so it serves the manager's tiles and the
        // explorer's cards alike, and goes by the accessible name.
        const auto cardOf = [](const QList<QWidget*>& cards, const QString& name) -> RemotePanel* {
            for (QWidget* w : cards)
                if (auto* card = qobject_cast<RemotePanel*>(w); card && card->accessibleName() == name)
                    return card;
            return nullptr;
        };
        QPointer<RemoteManagerDialog> m = RemoteManagerDialog::show();
        QTRY_VERIFY_WITH_TIMEOUT(FetchRemoteList::instance().state() == RemoteListState::success, 30000);
        QTRY_VERIFY(cardOf(m->tiles(), QStringLiteral("base2")));
        RemotePanel* tile = cardOf(m->tiles(), QStringLiteral("base2"));
        QCOMPARE(tile->findChild<QLabel*>(QStringLiteral("remoteType"))->text(), note);
        QCOMPARE(tile->findChild<QLabel*>(QStringLiteral("remoteType"))->toolTip(), reason);
        QCOMPARE(tile->accessibleDescription(), reason);
        // A remote that could be read keeps its type, which shows that one failure does not mark
        // the others.
        RemotePanel* other = cardOf(m->tiles(), QStringLiteral("base"));
        QVERIFY(other);
        QCOMPARE(other->findChild<QLabel*>(QStringLiteral("remoteType"))->text(), QStringLiteral("memory"));
        uitest::closeAllDialogs();

        // Tabs stored for this panel would be opened in place of the overview, and then there
        // would be no cards to look at.
        Preferences::instance().remove(TabConfig::tabsKey(2));
        ExplorerPanelView panel(2, false, withRemoteCards(), m_window.get());
        panel.resize(800, 600);
        panel.show();
        QTRY_VERIFY_WITH_TIMEOUT(cardOf(panel.overviewCards(), QStringLiteral("base2")), 30000);
        QCOMPARE(cardOf(panel.overviewCards(), QStringLiteral("base2"))->findChild<QLabel*>(QStringLiteral("remoteType"))->text(),
                 note);
        // The caller owns the menu it is given, so it is deleted at the end of the test.
        std::unique_ptr<QMenu> menu(panel.buildAddMenu());
        QAction* entry = nullptr;
        // Found by the name kept in its data, since the text has the note added: "base2 (" and so
        // on.
        for (QAction* a : menu->actions())
            if (a->data().toString() == QLatin1String("base2"))
                entry = a;
        QVERIFY(entry);
        QCOMPARE(entry->text(), QStringLiteral("base2 (") + note + QLatin1Char(')'));
        QCOMPARE(entry->toolTip(), reason);

        // "late" was never read: it may be an alias built on "folder", which is
        // therefore not deleted on the guess that none is.
        QVERIFY(FetchRemoteList::instance().getRemoteItem(QStringLiteral("late")));
        // Missing options mean "not read", which is different from settings that are read and
        // empty; the check before a delete depends on that.
        QVERIFY(!FetchRemoteList::instance().getRemoteItem(QStringLiteral("late"))->options);
        RemotePanel folder(FetchRemoteList::instance().getRemoteItem(QStringLiteral("folder")), {}, false, 0);
        folder.resize(266, 266);
        folder.show();
        // Clicks the real button, so its connection to the check is tested too.
        folder.findChild<QAbstractButton*>(QStringLiteral("deleteButton"))->click();
        QWidget* top = DialogHost::instance().topDialog();
        QVERIFY(top);
        // The warning takes the place of the question, so there is no button here that would
        // delete "folder".
        QVERIFY(top->objectName() != QLatin1String("confirmDeleteDialog"));
        QCOMPARE(top->findChild<QLabel*>(QStringLiteral("dialogText"))->text(),
                 t.remoteDeleteUnreadWarning(QStringLiteral("late")));
        uitest::closeAllDialogs();
        // Asks the server and not the application's list, which might be out of date: a deleted
        // remote would have no type.
        QVERIFY(m_server->remoteSettings(QStringLiteral("folder")).contains(QStringLiteral("type")));
    }

    // A panel without tabs shows one compact card per remote, in square cells.
    void theExplorerOverviewShowsCompactCards() {
        // Without stored tabs the panel starts on its overview.
        Preferences::instance().remove(TabConfig::tabsKey(2));
        ExplorerPanelView panel(2, false, withRemoteCards(), m_window.get());
        panel.resize(800, 600);
        panel.show();
        // No addition of 1 as in the manager: the overview has no add tile among its cards.
        QTRY_COMPARE_WITH_TIMEOUT(panel.overviewCards().size(), FetchRemoteList::instance().remoteItems().size(), 30000);
        for (QWidget* w : panel.overviewCards()) {
            auto* card = qobject_cast<RemotePanel*>(w);
            QVERIFY(card && card->isCompact());
            QCOMPARE(card->width(), card->height());
            QVERIFY(!card->findChild<QAbstractButton*>(QStringLiteral("deleteButton")));
        }
    }

    // The manager shows every turn of the remote list (a fetch starting and
    // ending) and fetches the list at opening and again when its look changes.
    void theManagerFollowsEachTurnOfTheList() {
        QStringList seen;  // each turn of the list, and whether the grid was built anew for it
        QPointer<RemoteManagerDialog> m = RemoteManagerDialog::show();
        QVERIFY(m);
        // Tells a grid built anew from the old one. Being a QPointer it turns null when the old
        // box is deleted, so a new box that gets the same address is not mistaken for it.
        QPointer<QWidget> box = m->findChild<QWidget*>(QStringLiteral("remoteGridBox"));
        QObject scope;
        // Connected after the manager was shown. Slots run in the order they were connected, so
        // the manager's own has already rebuilt the grid when this one looks.
        connect(&FetchRemoteList::instance(), &FetchRemoteList::changed, &scope, [&] {
            QWidget* now = m ? m->findChild<QWidget*>(QStringLiteral("remoteGridBox")) : nullptr;
            seen << remoteListStateToString(FetchRemoteList::instance().state()) +
                        (now && now != box.data() ? QStringLiteral(" shown") : QStringLiteral(" not shown"));
            box = now;
        });
        // One fetch as the slot records it: a turn to loading and a turn to success, each with a
        // new grid.
        const QStringList fetch{QStringLiteral("RemoteListState.loading shown"),
                                QStringLiteral("RemoteListState.success shown")};
        QTRY_COMPARE_WITH_TIMEOUT(seen, fetch, 30000);
        // The second cause of a fetch. The whole sequence is compared, so a surplus turn after the
        // first fetch would fail here as well.
        uitest::useTheme(true);
        const auto light = qScopeGuard([] { uitest::useTheme(false); });
        QTRY_COMPARE_WITH_TIMEOUT(seen, fetch + fetch, 30000);
    }

    // Pictures of the manager, the compact cards and the explorer's overview
    // (grabs/), and what a user would notice in them.
    void grabs_data() { uitest::addThemeLanguageRows(); }
    void grabs() {
        const uitest::ThemeLanguageRow row;
        uitest::dressLikeRoot(m_window.get());
        QPointer<RemoteManagerDialog> m = RemoteManagerDialog::show();
        QTRY_VERIFY_WITH_TIMEOUT(FetchRemoteList::instance().state() == RemoteListState::success, 30000);
        // The last tile is left out, because it is the add tile and the cast would give null for
        // it. "Not measured" counts as done: the picture must merely not catch a card that is
        // still loading.
        const auto allMeasured = [&m] {
            const QList<QWidget*> tiles = m->tiles();
            return std::all_of(tiles.begin(), tiles.end() - 1, [](QWidget* w) {
                return qobject_cast<RemotePanel*>(w)->usageState() != RemotePanel::UsageState::loading;
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(allMeasured(), 30000);
        QVERIFY(uitest::saveGrab(m_window.get(), "remote-manager"));
        VERIFY_READABLE(m_window.get());
        uitest::closeAllDialogs();
        // Compact cards as the explorer's overview shows them.
        QWidget strip;
        uitest::dressLikeRoot(&strip);
        strip.setAutoFillBackground(true);
        auto* h = new QHBoxLayout(&strip);
        QList<RemotePanel*> cards;
        // A card with a ring, one whose backend gives no usage, and an alias that leads to the
        // latter.
        for (const QString& name : {QStringLiteral("folder"), QStringLiteral("base"), QStringLiteral("a1")}) {
            auto* card = new RemotePanel(FetchRemoteList::instance().getRemoteItem(name), {}, true, 0);
            // A fixed size keeps the layout from stretching the cards to fill the strip.
            card->setFixedSize(180, 150);
            h->addWidget(card);
            cards << card;
        }
        strip.resize(600, 170);
        strip.show();
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(cards.begin(), cards.end(),
                                             [](RemotePanel* c) { return c->usageState() != RemotePanel::UsageState::loading; }),
                                 30000);
        QVERIFY(uitest::saveGrab(&strip, "remote-cards-compact"));
        VERIFY_READABLE(&strip);
        // The explorer's remote overview.
        Preferences::instance().remove(TabConfig::tabsKey(2));
        QWidget frame;
        uitest::dressLikeRoot(&frame);
        frame.setAutoFillBackground(true);
        auto* box = new QHBoxLayout(&frame);
        box->setContentsMargins(0, 0, 0, 0);
        auto* panel = new ExplorerPanelView(2, false, withRemoteCards());
        // The layout makes the frame the panel's parent, so the panel is deleted with it.
        box->addWidget(panel);
        frame.resize(760, 560);
        frame.show();
        QTRY_VERIFY_WITH_TIMEOUT(!panel->overviewCards().isEmpty(), 30000);
        const auto overviewMeasured = [panel] {
            // The manager's own fetch may still rebuild the overview: wait for the list and its cards.
            const QList<QWidget*> cards = panel->overviewCards();
            // The check for an empty list is needed: all_of is true for no cards at all, as during
            // a rebuild.
            return FetchRemoteList::instance().state() == RemoteListState::success && !cards.isEmpty() && std::all_of(cards.begin(), cards.end(), [](QWidget* c) {
                return qobject_cast<RemotePanel*>(c)->usageState() != RemotePanel::UsageState::loading;
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(overviewMeasured(), 30000);
        QVERIFY(uitest::saveGrab(&frame, "remote-overview"));
        VERIFY_READABLE(&frame);
    }
};

QTEST_MAIN(TestRemotePanel)
#include "tst_remote_panel.moc"
