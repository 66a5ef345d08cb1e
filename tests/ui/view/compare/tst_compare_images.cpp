// The compare window's drawn images: a mark drawn inside another shape (the
// chevron in a folder-navigation folder, the "!" in the error triangle) stands
// out 3:1 from that shape in both themes.
#include "support/ui/view_checks.h"
#include "theme/app_theme.h"
#include "view/compare/compare_images.h"

#include <QImage>
#include <QPointF>
#include <QTest>

class TestCompareImages : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { ThemeNotifier::instance().setTheme(AppTheme::create(0, Brightness::Light, QLocale())); }

    // For each image: a point on the inner mark and a point on the shape
    // around it, as fractions of the image's size.
    void innerMarkStandsOut_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QPointF>("mark");
        QTest::addColumn<QPointF>("shape");
        for (const bool dark : {false, true}) {
            const char* theme = dark ? "dark" : "light";
            // The chevron's point (down: at the bottom, up: at the top), and the folder's lower left.
            QTest::addRow("lower folder, %s", theme)
                << dark << int(CompareImage::folderLower) << QPointF(0.5, 0.69) << QPointF(0.16, 0.78);
            QTest::addRow("upper folder, %s", theme)
                << dark << int(CompareImage::folderUpper) << QPointF(0.5, 0.47) << QPointF(0.16, 0.78);
            // The "!" bar, and the triangle beside it.
            QTest::addRow("error, %s", theme)
                << dark << int(CompareImage::error) << QPointF(0.5, 0.5) << QPointF(0.3, 0.8);
        }
    }
    void innerMarkStandsOut() {
        QFETCH(bool, dark);
        QFETCH(int, kind);
        QFETCH(QPointF, mark);
        QFETCH(QPointF, shape);
        ThemeNotifier::instance().setTheme(AppTheme::create(0, dark ? Brightness::Dark : Brightness::Light, QLocale()));
        const int size = 60;
        const QImage image = compareImage(CompareImage(kind), size, 1.0).toImage();
        const QColor markColour = image.pixelColor(int(mark.x() * size), int(mark.y() * size));
        const QColor shapeColour = image.pixelColor(int(shape.x() * size), int(shape.y() * size));
        QCOMPARE(markColour.alpha(), 255);
        QCOMPARE(shapeColour.alpha(), 255);
        const double ratio = uitest::contrastRatio(markColour, shapeColour);
        QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("%1 on %2: %3:1")
                                              .arg(markColour.name(), shapeColour.name())
                                              .arg(ratio, 0, 'f', 2)));
    }
};

QTEST_MAIN(TestCompareImages)
#include "tst_compare_images.moc"
