// The widest values of a table's columns, kept as rows arrive and change:
// an arriving row is measured alone, a longer value widens its column, a
// shorter one never narrows it, and a reset, a new language or a new font
// measure every row again, a long list a few milliseconds at a time.
#include "view/components/value_column_widths.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>

namespace {

// One column of texts; counts how often each row's text is asked for.
class TextsModel : public QAbstractTableModel {
public:
    QStringList texts;
    mutable QList<int> asked;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(texts.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        if (index.column() == 0 && index.row() < asked.size())
            ++asked[index.row()];
        return index.column() == 0 ? texts[index.row()] : QStringLiteral("-");
    }
    void resetAsked() { asked = QList<int>(texts.size(), 0); }
    void append(const QString& text) {
        beginInsertRows({}, int(texts.size()), int(texts.size()));
        texts << text;
        asked << 0;
        endInsertRows();
    }
    void prepend(const QString& text) {
        beginInsertRows({}, 0, 0);
        texts.prepend(text);
        asked.prepend(0);
        endInsertRows();
    }
    void setText(int row, const QString& text) {
        texts[row] = text;
        emit dataChanged(index(row, 0), index(row, 1));
    }
    void replaceAll(const QStringList& next) {
        beginResetModel();
        texts = next;
        asked = QList<int>(texts.size(), 0);
        endResetModel();
    }
    // Several rows inserted in one change, before row `at`.
    void insertAt(int at, const QStringList& rows) {
        beginInsertRows({}, at, at + int(rows.size()) - 1);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            texts.insert(at + i, rows[i]);
            asked.insert(at + i, 0);
        }
        endInsertRows();
    }
    void removeLast() {
        beginRemoveRows({}, int(texts.size()) - 1, int(texts.size()) - 1);
        texts.removeLast();
        asked.removeLast();
        endRemoveRows();
    }
};

// The width a cell showing `text` asks for, as a table of its own measures it
// (the toolkit's own measure of a column: the delegate's wish and the grid line).
int cellWidth(const QString& text) {
    TextsModel m;
    m.texts << text;
    QTableView t;
    t.setModel(&m);
    return static_cast<const QAbstractItemView&>(t).sizeHintForColumn(0);
}

QStringList numbered(int count, const QString& text) {
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << text;
    return out;
}

} // namespace

class TestValueColumnWidths : public QObject {
    Q_OBJECT
    std::unique_ptr<TextsModel> m_model;
    std::unique_ptr<QTableView> m_table;
    ValueColumnWidths* m_widths = nullptr;

    void make(const QStringList& texts) {
        m_model = std::make_unique<TextsModel>();
        m_model->texts = texts;
        m_model->resetAsked();
        m_table = std::make_unique<QTableView>();
        m_table->setModel(m_model.get());
        m_table->resize(400, 300);
        m_widths = new ValueColumnWidths(m_table.get(), {0});
        QTRY_VERIFY2(!m_widths->measuring(), "the first measure never ended");
    }

private slots:
    void cleanup() {
        m_table.reset();
        m_model.reset();
    }

    // A run arriving at the top or at the end of a long list: only its own
    // row is read, and a longer value widens its column at once.
    void anArrivalIsMeasuredAlone_data() {
        QTest::addColumn<bool>("atTop");
        QTest::newRow("first") << true;
        QTest::newRow("last") << false;
    }
    void anArrivalIsMeasuredAlone() {
        QFETCH(bool, atTop);
        make(numbered(3000, QStringLiteral("short")));
        QCOMPARE(m_widths->widest(0), cellWidth(QStringLiteral("short")));
        QSignalSpy changed(m_widths, &ValueColumnWidths::changed);
        m_model->resetAsked();
        const QString longer = QStringLiteral("Synchronisierung abgeschlossen");
        if (atTop)
            m_model->prepend(longer);
        else
            m_model->append(longer);
        const int arrived = atTop ? 0 : int(m_model->texts.size()) - 1;
        QList<int> readOthers;
        for (int r = 0; r < m_model->asked.size(); ++r)
            if (r != arrived && m_model->asked[r] > 0)
                readOthers << r;
        QVERIFY2(readOthers.isEmpty(), qPrintable(QStringLiteral("%1 other rows read, the first %2")
                                                      .arg(readOthers.size())
                                                      .arg(readOthers.value(0))));
        QVERIFY(m_model->asked[arrived] > 0);
        QCOMPARE(m_widths->widest(0), cellWidth(longer));
        QCOMPARE(changed.size(), 1);
        QVERIFY(!m_widths->measuring());
    }

    // Several rows arriving in one change (a run's later file rows, a batch
    // of log rows): each of them is measured at once, wherever the widest
    // stands among them, and nothing else is measured again.
    void severalRowsArrivingAtOnceAreAllMeasured_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("widestAt");  // among the arriving rows
        QTest::addColumn<bool>("atTop");
        QTest::newRow("two, the second widest, at the end") << 2 << 1 << false;
        QTest::newRow("five, the middle one widest, at the top") << 5 << 2 << true;
        QTest::newRow("as many as are measured at once, the last widest")
            << ValueColumnWidths::kRowsAtOnce << ValueColumnWidths::kRowsAtOnce - 1 << false;
    }
    void severalRowsArrivingAtOnceAreAllMeasured() {
        QFETCH(int, count);
        QFETCH(int, widestAt);
        QFETCH(bool, atTop);
        make(numbered(500, QStringLiteral("short")));
        QSignalSpy changed(m_widths, &ValueColumnWidths::changed);
        m_model->resetAsked();
        QStringList arriving = numbered(count, QStringLiteral("a little longer"));
        const QString widest = QStringLiteral("Synchronisierung abgeschlossen mit Fehlern");
        arriving[widestAt] = widest;
        const int at = atTop ? 0 : int(m_model->texts.size());
        m_model->insertAt(at, arriving);
        QVERIFY(!m_widths->measuring());
        QCOMPARE(m_widths->widest(0), cellWidth(widest));
        QCOMPARE(changed.size(), 1);
        for (int r = 0; r < m_model->asked.size(); ++r) {
            const bool arrived = r >= at && r < at + count;
            QVERIFY2(arrived == (m_model->asked[r] > 0), qPrintable(QStringLiteral("row %1").arg(r)));
        }
    }

    // A shorter value, a removed row and a column not measured leave the width as it was.
    void shorterValuesKeepTheWidth() {
        make({QStringLiteral("a"), QStringLiteral("a much longer value"), QStringLiteral("b")});
        const int wide = cellWidth(QStringLiteral("a much longer value"));
        QCOMPARE(m_widths->widest(0), wide);
        QSignalSpy changed(m_widths, &ValueColumnWidths::changed);
        m_model->setText(1, QStringLiteral("c"));
        QCOMPARE(m_widths->widest(0), wide);
        m_model->removeLast();
        QCOMPARE(m_widths->widest(0), wide);
        QCOMPARE(m_widths->widest(1), 0);
        QCOMPARE(changed.size(), 0);
        // A longer value in place of a short one widens.
        m_model->setText(0, QStringLiteral("an even much longer value than that"));
        QCOMPARE(m_widths->widest(0), cellWidth(QStringLiteral("an even much longer value than that")));
        QCOMPARE(changed.size(), 1);
    }

    // Rows replaced are measured again: the column takes the new widest, narrower too.
    void aResetMeasuresAgain() {
        make({QStringLiteral("a much longer value"), QStringLiteral("a")});
        m_model->replaceAll({QStringLiteral("xy"), QStringLiteral("xyz")});
        QTRY_COMPARE(m_widths->widest(0), cellWidth(QStringLiteral("xyz")));
        // No rows, no values.
        m_model->replaceAll({});
        QCOMPARE(m_widths->widest(0), 0);
    }

    // New titles (a language change) and a new font measure every row again.
    void aLanguageOrFontChangeMeasuresAgain_data() {
        QTest::addColumn<bool>("font");
        QTest::newRow("titles") << false;
        QTest::newRow("font") << true;
    }
    void aLanguageOrFontChangeMeasuresAgain() {
        QFETCH(bool, font);
        make({QStringLiteral("abgeschlossen"), QStringLiteral("a")});
        // The words change without a data change, as cells follow the language in force.
        m_model->texts = {QStringLiteral("ok"), QStringLiteral("a")};
        QFont bigger = m_table->font();
        if (font) {
            bigger.setPixelSize(40);
            m_table->setFont(bigger);
        } else {
            emit m_model->headerDataChanged(Qt::Horizontal, 0, 1);
        }
        QTRY_VERIFY(!m_widths->measuring());
        QTableView fresh;
        fresh.setFont(m_table->font());
        fresh.setModel(m_model.get());
        QCOMPARE(m_widths->widest(0), static_cast<const QAbstractItemView&>(fresh).sizeHintForColumn(0));
    }

    // A long list is measured again a slice at a time: the event loop turns
    // between the slices, the column never narrows before every row was seen,
    // and the widest value at the very end is found.
    void aLongListIsMeasuredInSlices() {
        make({QStringLiteral("a rather long value at first")});
        const int before = m_widths->widest(0);
        QStringList texts = numbered(30000, QStringLiteral("w"));
        texts.last() = QStringLiteral("the widest value of all, at the end of the list");
        m_model->replaceAll(texts);
        int turns = 0;
        QElapsedTimer spent;
        spent.start();
        while (m_widths->measuring() && spent.elapsed() < 120000) {
            QCoreApplication::processEvents();
            ++turns;
            if (m_widths->measuring())
                QVERIFY2(m_widths->widest(0) >= before, "the column narrowed before every row was measured");
        }
        QVERIFY2(!m_widths->measuring(), "30,000 rows were not measured within two minutes");
        QVERIFY2(turns > 1, "30,000 rows were measured in one turn of the event loop");
        QCOMPARE(m_widths->widest(0), cellWidth(texts.last()));
    }
};

QTEST_MAIN(TestValueColumnWidths)
#include "tst_value_column_widths.moc"
