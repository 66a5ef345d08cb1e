// The file list's columns at the widths a list gets at 1024 × 768 (beside the
// folder tree and alone in a panel), in English and German: what the delegate
// paints in each cell, measured in the cell's real width. A date or a size is
// whole (or its column is not shown); a name too long for its cell is cut at its
// end and is whole in its tooltip; no column title is cut.
#include "l10n/app_language.h"
#include "theme/app_theme.h"
#include "view/explorer/explorer_list_model.h"
#include "view/explorer/explorer_list_table.h"

#include <QHeaderView>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTest>

namespace {
FileItemPtr file(const QString& name, qint64 size) {
    const QByteArray json = QStringLiteral(R"({"Path":"%1","Name":"%1","Size":%2,"MimeType":"application/zip",)"
                                           R"("ModTime":"2024-12-31T23:59:07Z","IsDir":false})")
                                .arg(name)
                                .arg(size)
                                .toUtf8();
    return FileItem::fromJson(QJsonDocument::fromJson(json).object());
}
} // namespace

class TestExplorerListWidths : public QObject {
    Q_OBJECT
private slots:
    void valuesWholeNamesCutAtTheirEnd_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        for (const char* language : {"en", "de"})
            for (int width : {260, 330, 480}) {
                QTest::addRow("%s-%d", language, width) << QString::fromLatin1(language) << width;
            }
    }
    void valuesWholeNamesCutAtTheirEnd() {
        QFETCH(QString, language);
        QFETCH(int, width);
        AppLanguage::instance().setApplicationLocale(QLocale(language));
        const auto english = qScopeGuard(
            [] { AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates)); });
        QWidget window;
        window.resize(width, 500);
        ExplorerListModel model;
        model.setRows({file(QStringLiteral("Bericht über das unbekannte Übel.zip"), 512000),
                       file(QStringLiteral("a.zip"), 500), file(QStringLiteral("b.zip"), 133693440),
                       file(QStringLiteral("c.zip"), 999LL * 1024 * 1024 * 1024)});
        ExplorerListTable table(nullptr, &model, &window);
        table.setFont(AppTheme::current().font());
        table.resize(width, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        table.layoutColumns();
        QHeaderView* header = table.horizontalHeader();
        const QFontMetrics fm = table.fontMetrics();
        QStringList cut;
        bool nameCut = false;
        for (int row = 0; row < model.rowCount(); ++row) {
            for (int c : {int(ExplorerListModel::dateColumn), int(ExplorerListModel::sizeColumn)}) {
                if (header->isSectionHidden(c))
                    continue;
                const QModelIndex cell = model.index(row, c);
                const QString text = cell.data().toString();
                if (ExplorerListDelegate::shownValue(fm, text, table.visualRect(cell)) != text)
                    cut << text + QStringLiteral(" [%1 px in %2]").arg(fm.horizontalAdvance(text)).arg(table.visualRect(cell).width());
            }
            // The name as painted: from its start, cut at its end, whole in its tooltip.
            const QModelIndex name = model.index(row, ExplorerListModel::nameColumn);
            const QString shown = ExplorerListDelegate::shownName(fm, name.data().toString(), table.visualRect(name));
            QCOMPARE(name.data(Qt::ToolTipRole).toString(), name.data().toString());
            if (shown != name.data().toString()) {
                nameCut = true;
                QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
                QVERIFY2(name.data().toString().startsWith(shown.chopped(1)), qPrintable(shown));
            }
        }
        // The narrowest list cannot show the long name whole.
        QVERIFY(nameCut || width > 260);
        // Size stays longest of the three value columns; no title is cut.
        QVERIFY(!header->isSectionHidden(ExplorerListModel::sizeColumn));
        for (int c = 0; c < model.columnCount(); ++c) {
            const QString title = model.headerData(c, Qt::Horizontal).toString();
            if (!header->isSectionHidden(c) && header->sectionSize(c) < header->fontMetrics().horizontalAdvance(title))
                cut << title;
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
    }
};

QTEST_MAIN(TestExplorerListWidths)
#include "tst_explorer_list_widths.moc"
