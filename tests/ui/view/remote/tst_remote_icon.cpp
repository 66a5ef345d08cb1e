/*
 * Draws the icon of each path in the type and provider tables, of one remote item and of the local
 * side, and checks sizes, visible middles and null results.
 */
#include "model/remote_item.h"
#include "view/remote/remote_icon.h"

#include <QGuiApplication>
#include <QTest>

class TestRemoteIcon : public QObject {
    Q_OBJECT
private slots:
    void everyTableEntryRenders() {
        QStringList paths = RemoteItem::typeIcons().values() + RemoteItem::providerIcons().values();
        // A failure prints the path, so the bad table entry is known.
        for (const QString& p : paths) {
            const QImage image = remoteIconImageForPath(p, 30);
            QVERIFY2(!image.isNull(), qPrintable(p));
            QCOMPARE(image.width(), 30);
            // Something was drawn in the middle of the tile.
            QVERIFY2(qAlpha(image.pixel(15, 15)) > 0, qPrintable(p));
        }
    }

    void itemAndLocalImages() {
        RemoteItem item(QStringLiteral("w"), QStringLiteral("s3"), false, std::nullopt, QString(), QStringLiteral("Wasabi"));
        // 30 at a ratio of 2.0 gives 60 pixels across.
        const QImage image = remoteIconImage(item, 30, 2.0);
        QCOMPARE(image.width(), 60);
        QCOMPARE(image.devicePixelRatio(), 2.0);
        QVERIFY(!localIconImage(16).isNull());
        // An empty path and a missing asset both give a null image.
        QVERIFY(remoteIconImageForPath(QString(), 30).isNull());
        QVERIFY(remoteIconImageForPath(QStringLiteral("assets/images/remote_icons/none.svg"), 30).isNull());
    }
};

QTEST_MAIN(TestRemoteIcon)
#include "tst_remote_icon.moc"
