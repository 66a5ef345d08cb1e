/*
 * Checks how a file or folder is shown in the explorer: the type text, the icon and the icon's
 * colour. A table of names and MIME types drives the first test, while the other two check folders
 * and navigation rows, then the drawn pixels of the icons. The tests share no state and need
 * neither a server nor a window.
 */
#include "view/explorer/explorer_common.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTest>

class TestExplorerCommon : public QObject {
    Q_OBJECT
private slots:
    void types_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("icon");
        QTest::newRow("zip") << "a.zip" << "application/zip" << "Archive" << "archive";
        QTest::newRow("7z") << "a.7z" << "" << "Archive" << "archive";
        QTest::newRow("exe") << "setup.exe" << "" << "Application" << "file_present";
        QTest::newRow("txt") << "n.txt" << "text/plain; charset=utf-8" << "Text Document" << "article";
        QTest::newRow("pdf") << "r.pdf" << "application/pdf" << "PDF Document" << "picture_as_pdf";
        // A name without a dot counts as its own extension, so "pdf" reads like "r.pdf".
        QTest::newRow("bare pdf") << "pdf" << "" << "PDF Document" << "picture_as_pdf";
        QTest::newRow("docx") << "w.docx" << "" << "Word Document" << "article";
        QTest::newRow("xlsx") << "w.xlsx" << "" << "Excel Document" << "article";
        QTest::newRow("ppt") << "w.ppt" << "" << "PowerPoint Document" << "article";
        QTest::newRow("jpeg") << "p.jpeg" << "" << "Image" << "image";
        QTest::newRow("flac") << "s.flac" << "" << "Audio" << "audiotrack";
        QTest::newRow("mkv") << "v.mkv" << "" << "Video" << "video_file";
        QTest::newRow("pkg") << "i.pkg" << "" << "Installer" << "app_registration";
        // Extensions compare as written.
        QTest::newRow("upper PDF") << "report.PDF" << "application/pdf" << "pdf" << "file_present";
        // Only the part after the last dot counts. The type is "gz", not the "gzip" of the MIME
        // name: with no known extension, the MIME type's usual file suffix is shown.
        QTest::newRow("tar.gz") << "archive.tar.gz" << "application/gzip" << "gz" << "file_present";
        QTest::newRow("pptx") << "s.pptx"
                              << "application/vnd.openxmlformats-officedocument.presentationml.presentation"
                              << "pptx" << "file_present";
        // A MIME type with no known suffix is shown whole, in lower case.
        QTest::newRow("unknown mime") << "x.zzz" << "Application/X-Nothing-Known" << "application/x-nothing-known"
                                      << "file_present";
        // The charset parameter must be dropped before the lookup. "html" can only come from the
        // MIME type, as the name ends in "htm".
        QTest::newRow("mime with charset") << "page.htm" << "text/html; charset=utf-8" << "html" << "file_present";
        QTest::newRow("empty mime") << "x.qqq" << "" << "" << "file_present";
    }
    void types() {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(QString, type);
        QFETCH(QString, icon);
        QCOMPARE(getDisplayFileType(fileExtension(name), mime), type);
        // The icon is chosen from the name alone, so a MIME type can change the text but never the
        // icon.
        QCOMPARE(fileIconName(getDisplayIconData(name, false)), icon);
    }

    void foldersAndNavigationRows() {
        // The folder flag wins over the extension: "backup.zip" would otherwise get the archive
        // icon.
        QCOMPARE(getDisplayIconData("backup.zip", true), FileIcon::folder);
        QCOMPARE(getDisplayIconColor("backup.zip", true), QColor::fromRgba(0xFFFBC02D));
        QCOMPARE(getDisplayIconData("..", true), FileIcon::arrowUpward);
        QCOMPARE(getDisplayIconData(".", true), FileIcon::arrowDownward);
        QCOMPARE(getDisplayIconColor("..", true), QColor::fromRgba(0xFF9E9E9E));
        QCOMPARE(getDisplayIconColor(".", true), QColor::fromRgba(0xFF9E9E9E));
        QCOMPARE(getDisplayIconColor("a.txt", false), QColor::fromRgba(0xFF9E9E9E));
    }

    void everyIconRendersInItsColour() {
        // Walks the enum by number, so an icon declared outside archive to arrowDownward goes
        // untested.
        for (int i = int(FileIcon::archive); i <= int(FileIcon::arrowDownward); ++i) {
            const auto icon = FileIcon(i);
            QVERIFY2(QFile::exists(fileIconResource(icon)), qPrintable(fileIconResource(icon)));
            const QImage img = fileIcon(icon, QColor::fromRgba(0xFFFBC02D)).pixmap(24, 24).toImage();
            int painted = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    // Half-transparent edge pixels count as painted, but only opaque ones are
                    // compared, since blending and rounding can shift the colour of the rest.
                    if (c.alpha() >= 128)
                        ++painted;
                    if (c.alpha() == 255)
                        QCOMPARE(c.rgb(), QColor::fromRgba(0xFFFBC02D).rgb());
                }
            // Catches an icon that loads but draws blank, which the colour comparison alone would
            // pass.
            QVERIFY2(painted > 20, qPrintable(fileIconName(icon)));
        }
    }
};

QTEST_MAIN(TestExplorerCommon)
#include "tst_explorer_common.moc"
