// What a screen reader hears of the program's own announcements, heard where
// it listens: on the accessibility bus (support/atspi_listener.h). A table
// row under the keys that opens, closes or is chosen says so in its cell's
// words; a notice said again after a refusal shows anew; a polite
// announcement is heard once, as a notification.
#include "support/atspi_listener.h"
#include "view/components/accessible_names.h"
#include "view/components/table_announcer.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

namespace {

constexpr int kOpenRole = Qt::UserRole + 1;
constexpr int kChosenRole = Qt::UserRole + 2;

// Each row's cells say which row they are and whether it is open and chosen.
void describe(QStandardItemModel& model, int row) {
    const bool open = model.item(row, 0)->data(kOpenRole).toBool();
    const bool chosen = model.item(row, 0)->data(kChosenRole).toBool();
    const QString said = QStringLiteral("row %1, %2%3").arg(row).arg(open ? "open" : "closed", chosen ? ", chosen" : "");
    for (int c = 0; c < model.columnCount(); ++c)
        model.item(row, c)->setData(said, Qt::AccessibleDescriptionRole);
}

} // namespace

class TestHeardOnBus : public QObject {
    Q_OBJECT

    AtspiListener m_bus;
    QWidget m_window;
    QTableView* m_table = nullptr;
    QStandardItemModel m_model{3, 2};
    QLabel* m_notice = nullptr;

    bool active() {
        m_window.activateWindow();
        return QTest::qWaitFor([this] { return QApplication::activeWindow() == &m_window; }, 60000);
    }

private slots:
    void initTestCase() {
        auto* box = new QVBoxLayout(&m_window);
        m_table = new QTableView;
        m_table->setAccessibleName(QStringLiteral("rows"));
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 2; ++c)
                m_model.setItem(r, c, new QStandardItem(QStringLiteral("r%1c%2").arg(r).arg(c)));
            describe(m_model, r);
        }
        m_table->setModel(&m_model);
        components::announceCurrentCell(m_table, [this](const QModelIndex& index) {
            QStandardItem* first = m_model.item(index.row(), 0);
            return components::AnnouncedRow{QString::number(index.row()), first->data(kOpenRole).toBool(),
                                            first->data(kChosenRole).toBool()};
        });
        box->addWidget(m_table);
        m_notice = new QLabel(QStringLiteral("A name is required"));
        components::markAsAlert(m_notice);
        box->addWidget(m_notice);
        m_notice->hide();
        m_window.resize(400, 300);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        QVERIFY2(m_bus.start(), qPrintable(m_bus.lastError()));
    }

    // The listener hears the keys reach a cell, with the cell's words.
    void theKeysOnACellAreHeard() {
        QVERIFY(active());
        m_table->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(m_table->hasFocus());
        m_bus.clear();
        m_table->setCurrentIndex(m_model.index(1, 0));
        QVERIFY2(m_bus.waitFor([](const BusEvent& e) { return e.is("focus:") && e.name == QLatin1String("r1c0"); }),
                 qPrintable(m_bus.dump()));
        const BusEvent heard = m_bus.ofType("focus:").last();
        QCOMPARE(heard.role, QStringLiteral("table cell"));
        QCOMPARE(heard.description, QStringLiteral("row 1, closed"));
        QCOMPARE(heard.parentPath, AtspiListener::pathOf(m_table));
    }

    // The row under the keys opens, then is chosen: each time the reader
    // hears the cell's new words (the bus carries no expanded or selected
    // state change of the toolkit's).
    void aRowThatOpensOrIsChosenIsHeard_data() {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("said");
        QTest::newRow("opens") << kOpenRole << QStringLiteral("row 1, open");
        QTest::newRow("chosen") << kChosenRole << QStringLiteral("row 1, open, chosen");
    }
    void aRowThatOpensOrIsChosenIsHeard() {
        QFETCH(int, role);
        QFETCH(QString, said);
        QVERIFY(active());
        m_table->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(m_table->hasFocus());
        m_table->setCurrentIndex(m_model.index(1, 0));
        QVERIFY(m_bus.sync());
        m_bus.clear();
        m_model.item(1, 0)->setData(true, role);
        describe(m_model, 1);
        QVERIFY2(m_bus.waitFor([&](const BusEvent& e) {
                     return e.parentPath == AtspiListener::pathOf(m_table) && e.description == said &&
                            (e.is("focus:") || e.is("object:property-change:accessible-description"));
                 }),
                 qPrintable(m_bus.dump()));
        QVERIFY(m_bus.sync());
        // Once: the words are told, not repeated.
        const QList<BusEvent> told = m_bus.matching([&](const BusEvent& e) {
            return e.description == said && (e.is("focus:") || e.is("object:property-change:accessible-description"));
        });
        QVERIFY2(told.size() == 1, qPrintable(m_bus.dump()));
    }

    // A notice said again (a refused Save) is shown anew to a reader; a
    // notice that appears is heard as it shows.
    void aNoticeSaidAgainIsHeard() {
        m_bus.clear();
        m_notice->show();
        const auto shownAlert = [this](const BusEvent& e) {
            return e.isState(QStringLiteral("showing")) && e.path == AtspiListener::pathOf(m_notice) &&
                   e.role == QLatin1String("alert") && e.name == QLatin1String("A name is required");
        };
        QVERIFY2(m_bus.waitFor(shownAlert), qPrintable(m_bus.dump()));
        QVERIFY(m_bus.sync());
        m_bus.clear();
        components::announceAgain(m_notice);
        QVERIFY2(m_bus.waitFor(shownAlert), qPrintable(m_bus.dump()));
        QVERIFY(m_bus.sync());
        QCOMPARE(m_bus.matching(shownAlert).size(), 1);
        m_notice->hide();
    }

    // A polite announcement: one notification, named by what it says; the
    // keys stay where they are.
    void aPoliteAnnouncementIsHeardOnce() {
        QVERIFY(active());
        m_table->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(m_table->hasFocus());
        QVERIFY(m_bus.sync());
        m_bus.clear();
        components::announcePolitely(m_table, QStringLiteral("Copy: 3 of 3 items done"));
        const auto said = [](const BusEvent& e) {
            return e.isState(QStringLiteral("showing")) && e.role == QLatin1String("notification") &&
                   e.name == QLatin1String("Copy: 3 of 3 items done");
        };
        QVERIFY2(m_bus.waitFor(said), qPrintable(m_bus.dump()));
        components::announcePolitely(m_table, QStringLiteral("Copy: 1 of 2 items done, 1 failed"));
        QVERIFY(m_bus.sync());
        QCOMPARE(m_bus.matching(said).size(), 1);
        QVERIFY2(m_bus.matching([](const BusEvent& e) {
                         return e.isState(QStringLiteral("showing")) && e.role == QLatin1String("notification");
                     }).size() == 2,
                 qPrintable(m_bus.dump()));
        QVERIFY2(m_bus.ofType("focus:").isEmpty(), qPrintable(m_bus.dump()));
        QVERIFY(m_table->hasFocus());
    }

    // (Last: the keys leave the fixture's window.)
    // The keys come by Tab into a table that has no current cell yet (the
    // table sets its first cell as they come in): the reader hears that cell
    // once, and last; never cell, table, cell.
    void tabbingIntoATableWithoutACurrentCellTellsTheCellOnce() {
        QWidget entry;
        auto* box = new QVBoxLayout(&entry);
        auto* before = new QPushButton(QStringLiteral("Before"));
        box->addWidget(before);
        auto* table = new components::AnnouncedTable;
        table->setAccessibleName(QStringLiteral("fresh rows"));
        QStandardItemModel model(3, 2);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 2; ++c)
                model.setItem(r, c, new QStandardItem(QStringLiteral("f%1c%2").arg(r).arg(c)));
        table->setModel(&model);
        components::announceCurrentCell(table, [](const QModelIndex& index) {
            return components::AnnouncedRow{QString::number(index.row()), std::nullopt, std::nullopt};
        });
        box->addWidget(table);
        const auto gone = qScopeGuard([table] { table->setModel(nullptr); });
        entry.resize(400, 300);
        entry.show();
        QVERIFY(QTest::qWaitForWindowExposed(&entry));
        entry.activateWindow();
        QVERIFY(QTest::qWaitFor([&entry] { return QApplication::activeWindow() == &entry; }, 60000));
        before->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(before->hasFocus());
        QVERIFY(!table->currentIndex().isValid());
        QVERIFY(m_bus.sync());
        m_bus.clear();

        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_VERIFY(table->hasFocus());
        QCOMPARE(table->currentIndex(), model.index(0, 0));
        const QString tablePath = AtspiListener::pathOf(table);
        const auto onTheCell = [&](const BusEvent& e) {
            return e.is(QStringLiteral("focus:")) && e.parentPath == tablePath && e.name == QLatin1String("f0c0");
        };
        QVERIFY2(m_bus.waitFor(onTheCell), qPrintable(m_bus.dump()));
        QVERIFY(m_bus.sync());
        const QList<BusEvent> heard = m_bus.matching([&](const BusEvent& e) {
            return e.is(QStringLiteral("focus:")) && (e.path == tablePath || e.parentPath == tablePath);
        });
        QVERIFY2(m_bus.matching(onTheCell).size() == 1,
                 qPrintable(QStringLiteral("the first cell was heard more than once as the keys came in: ") +
                            m_bus.dump(heard)));
        QVERIFY2(onTheCell(heard.last()),
                 qPrintable(QStringLiteral("the last thing heard was not the cell: ") + m_bus.dump(heard)));
    }
};

QTEST_MAIN(TestHeardOnBus)
#include "tst_heard_on_bus_atspi.moc"
