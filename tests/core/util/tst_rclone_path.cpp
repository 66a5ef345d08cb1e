/*
 * Checks how a remote name and a path are joined into text for rclone or the user, and how such
 * text is split again. The table-driven tests come in pairs: Qt Test runs the slot ending in _data
 * to fill the rows, then calls its partner once for each row, and that one fetches the columns by
 * name, so names and types must agree on both sides. The rows cover Windows and Unix rules alike,
 * since the platform is passed as an argument where it matters. Two tests go beyond plain text:
 * one sends the split names to a running rclone server, the other looks up the log folder in a
 * temporary home.
 */
#include "util/location_text.h"
#include "util/rclone_path.h"

#include "support/rclone_server.h"
#include "support/scoped_home.h"

#include <QFile>
#include <QJsonArray>

#include <QDir>
#include <QStandardPaths>
#include <QTest>

class TestRclonePath : public QObject {
    Q_OBJECT
private slots:
    void isLocalFs_data() {
        // A separate flag is needed because the column holds a plain QString: it tells an absent
        // remote (nullopt) from one that is present but empty. Both must give false.
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<bool>("expected");
        QTest::newRow("none") << false << QString() << false;
        QTest::newRow("slash") << true << "/" << true;
        QTest::newRow("drive root") << true << "C:/" << true;
        // The drive test goes by shape, one character followed by ":/", so "1:/" passes although
        // it is no drive letter. Text after the slash, or a missing slash, makes the answer false.
        QTest::newRow("any first char") << true << "1:/" << true;
        QTest::newRow("drive no slash") << true << "C:" << false;
        QTest::newRow("drive path") << true << "C:/x" << false;
        QTest::newRow("remote") << true << "gdrive" << false;
        QTest::newRow("empty") << true << "" << false;
    }
    void isLocalFs() {
        QFETCH(bool, present);
        QFETCH(QString, remote);
        QFETCH(bool, expected);
        // The leading :: picks the free function; without it the name would find this slot, which
        // hides the function inside the class.
        QCOMPARE(::isLocalFs(present ? std::optional<QString>(remote) : std::nullopt), expected);
    }

    void getFsPath_data() {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("fs");
        QTest::addColumn<QString>("remotePath");
        // A remote gains its colon and the path loses its leading slash, so joining fs and path
        // again gives "gdrive:photos/2024".
        QTest::newRow("remote") << "gdrive" << "/photos/2024" << false << "gdrive:" << "photos/2024";
        QTest::newRow("remote win") << "gdrive" << "/photos/2024" << true << "gdrive:" << "photos/2024";
        QTest::newRow("has colon") << "gdrive:" << "a" << false << "gdrive:" << "a";
        // On Windows a drive in the path wins over the one in the remote: "C:/" with "D:/data/x"
        // becomes fs "D:/" and path "data/x". A path without a drive stays on the remote's drive,
        // as the next row shows.
        QTest::newRow("other drive") << "C:/" << "D:/data/x" << true << "D:/" << "data/x";
        QTest::newRow("same drive") << "C:/" << "/Users" << true << "C:/" << "Users";
        QTest::newRow("unix root") << "/" << "/home/me" << false << "/" << "home/me";
        QTest::newRow("unix root win") << "/" << "/home/me" << true << "/" << "home/me";
        // With windows false, "D:/data" is an ordinary relative name and stays whole below "/".
        QTest::newRow("drive text not windows") << "/" << "D:/data" << false << "/" << "D:/data";
        QTest::newRow("empty remote") << "" << "x" << false << ":" << "x";
        // Drive text in the path counts only below a local root. Behind a named remote it remains
        // part of the path, even on Windows.
        QTest::newRow("remote with drive-like path") << "gdrive" << "D:/x" << true << "gdrive:" << "D:/x";
    }
    void getFsPath() {
        QFETCH(QString, remote);
        QFETCH(QString, path);
        QFETCH(bool, windows);
        QFETCH(QString, fs);
        QFETCH(QString, remotePath);
        const FsAndPath r = ::getFsPath(remote, path, windows);
        QCOMPARE(r.fs, fs);
        QCOMPARE(r.path, remotePath);
    }

    void makeFsString_data() {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("localDisk");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isLocal");
        QTest::newRow("remote") << "gdrive" << "backup" << false << false << "gdrive:backup" << false;
        // The colon is added without looking for one, so "gdrive:" ends up as "gdrive::x". Callers
        // have to pass the bare name here, whereas getFsPath accepts both forms.
        QTest::newRow("remote always gets colon") << "gdrive:" << "x" << false << true << "gdrive::x" << false;
        QTest::newRow("windows drive") << "C:/" << "/Users/me" << true << true << "C:/Users/me" << true;
        QTest::newRow("unix root") << "/" << "/home/me" << true << false << "/home/me" << true;
        QTest::newRow("mount point") << "/mnt/x" << "/a" << true << false << "/mnt/x/a" << true;
        // One slash must stand between the two parts: "/mnt/x/" and "/a" give "/mnt/x/a", the same
        // as when the remote comes without its closing slash.
        QTest::newRow("mount point with its slash") << "/mnt/x/" << "/a" << true << false << "/mnt/x/a" << true;
        QTest::newRow("windows mount folder") << "D:/Media/Cloud/" << "/x" << true << true << "D:/Media/Cloud/x" << true;
        QTest::newRow("windows drive root itself") << "C:/" << "" << true << true << "C:/" << true;
        QTest::newRow("windows path without slash") << "C:/" << "Users" << true << true << "C:/Users" << true;
        // A path with its own drive replaces the root instead of being appended, otherwise the
        // text would become "C:/D:/data".
        QTest::newRow("windows other drive") << "C:/" << "D:/data" << true << true << "D:/data" << true;
        QTest::newRow("unix root itself") << "/" << "" << true << false << "/" << true;
    }

    // A wider question than isLocalFs asks: mount folders and a drive without its slash count as
    // local too. "Z:" is true here, while isLocalFs answers false for "C:".
    void namesLocalDisk_data() {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<bool>("local");
        QTest::newRow("root") << "/" << true;
        QTest::newRow("mount folder") << "/mnt/cloud/" << true;
        QTest::newRow("drive root") << "C:/" << true;
        QTest::newRow("drive letter") << "Z:" << true;
        QTest::newRow("windows mount folder") << "D:/Media/Cloud/" << true;
        QTest::newRow("remote") << "gdrive" << false;
        // The colon decides between a drive and a remote with a one-letter name: "C" is a remote,
        // "Z:" a disk.
        QTest::newRow("one-letter remote") << "C" << false;
        QTest::newRow("remote with colon") << "gdrive:" << false;
        QTest::newRow("empty") << "" << false;
    }
    void namesLocalDisk() {
        QFETCH(QString, remote);
        QFETCH(bool, local);
        QCOMPARE(::namesLocalDisk(remote), local);
    }

    void locationText_data() {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("text");
        QTest::newRow("unix folder") << "/" << "/home/ann/docs" << false << "/home/ann/docs";
        QTest::newRow("windows folder") << "C:/" << "/Users/ann" << true << "C:/Users/ann";
        QTest::newRow("remote") << "gdrive" << "photos/2024" << false << "gdrive:photos/2024";
        QTest::newRow("remote root") << "gdrive" << "" << true << "gdrive:";
        // A colon already at the end of the name is not doubled, so "dstr" and "dstr:" lead to the
        // same form of text. This differs from makeFsString, which adds one regardless.
        QTest::newRow("remote named with its colon") << "dstr:" << "" << false << "dstr:";
        QTest::newRow("remote named with its colon, a folder") << "dstr:" << "a" << false << "dstr:a";
    }
    void locationText() {
        QFETCH(QString, remote);
        QFETCH(QString, path);
        QFETCH(bool, windows);
        QFETCH(QString, text);
        QCOMPARE(::locationText(remote, path, windows), text);
    }
    void makeFsString() {
        QFETCH(QString, remote);
        QFETCH(QString, path);
        QFETCH(bool, localDisk);
        QFETCH(bool, windows);
        QFETCH(QString, text);
        QFETCH(bool, isLocal);
        // The extra parentheses keep the comma inside the braces from being read as a separator
        // between macro arguments.
        QCOMPARE(::makeFsString(remote, path, localDisk, windows), (FsString{text, isLocal}));
    }

    void getFsAndPath_data() {
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("fs");
        QTest::addColumn<QString>("path");
        // The split is made at the first colon, and the fs part comes back without it. Whoever
        // hands it to rclone as a remote must put the colon back.
        QTest::newRow("remote") << "gdrive:a/b" << "gdrive" << "a/b";
        QTest::newRow("leading slash") << "gdrive:/a" << "gdrive" << "a";
        // A drive is treated like a remote name here: "C:/x/y" gives "C" and "x/y", losing the
        // root's colon and slash. Use splitFolderKey where local roots have to survive.
        QTest::newRow("drive letter") << "C:/x/y" << "C" << "x/y";
        QTest::newRow("lower drive letter") << "c:/x" << "c" << "x";
        // Without a remote name the whole text becomes the fs, and the path is the same text minus
        // its leading slash.
        QTest::newRow("no colon") << "/home/me" << "/home/me" << "home/me";
        // File names may hold ":"; the remote name never does.
        QTest::newRow("colon in name") << "a:b:c" << "a" << "b:c";
        QTest::newRow("colon in file") << "gdrive:dir/10:30 notes.txt" << "gdrive" << "dir/10:30 notes.txt";
        // Text that starts with a slash is local, so a colon further on belongs to a file name and
        // does not split it.
        QTest::newRow("local path with colon") << "/home/me/a:b" << "/home/me/a:b" << "home/me/a:b";
        QTest::newRow("empty path") << "gdrive:" << "gdrive" << "";
    }
    // A folder key is the remote, a colon and the path, where the remote may itself be a local
    // root. In "C:/:Users/ann" the drive's own colon must be passed over and the second one taken,
    // giving "C:/" and "Users/ann". In "work:a/b:c" the first colon separates and the later one
    // stays in the path.
    void splitFolderKeyKeepsLocalRoots() {
        QCOMPARE(::splitFolderKey("/:home/ann"), (FsAndPath{"/", "home/ann"}));
        QCOMPARE(::splitFolderKey("/:"), (FsAndPath{"/", ""}));
        QCOMPARE(::splitFolderKey("C:/:Users/ann"), (FsAndPath{"C:/", "Users/ann"}));
        QCOMPARE(::splitFolderKey("work:a/b:c"), (FsAndPath{"work", "a/b:c"}));
        QCOMPARE(::splitFolderKey("work:"), (FsAndPath{"work", ""}));
    }

    void getFsAndPath() {
        QFETCH(QString, full);
        QFETCH(QString, fs);
        QFETCH(QString, path);
        QCOMPARE(::getFsAndPath(full), (FsAndPath{fs, path}));
    }

    void getParentPath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("parent");
        QTest::newRow("deep") << "a/b/c" << "a/b";
        // A closing slash is dropped before the last part is cut off, so "a/b/" has the parent "a"
        // and not "a/b".
        QTest::newRow("trailing slash") << "a/b/" << "a";
        QTest::newRow("single") << "a" << "";
        // Directly below the root the parent is empty text, not "/". Callers that need a rooted
        // path must add the slash themselves.
        QTest::newRow("rooted single") << "/a" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("root") << "/" << "";
        QTest::newRow("rooted deep") << "/a/b" << "/a";
        // Repeated slashes before the last part go together, so no slash is left hanging at the
        // end of "a".
        QTest::newRow("double slash") << "a//b" << "a";
    }
    void getParentPath() {
        QFETCH(QString, path);
        QFETCH(QString, parent);
        QCOMPARE(::getParentPath(path), parent);
    }

    void removePrefix_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("result");
        // The prefix carries the remote name but the full path does not, so just the part after
        // the colon is compared: "backup" and the slash behind it come off "backup/a/b.txt",
        // leaving "a/b.txt".
        QTest::newRow("below") << "gdrive:backup" << "backup/a/b.txt" << "a/b.txt";
        // A path that does not lie below the prefix comes back unchanged.
        QTest::newRow("other") << "gdrive:backup" << "other/x" << "other/x";
        QTest::newRow("bare remote") << "gdrive:" << "/a" << "a";
        QTest::newRow("bare remote no slash") << "gdrive:" << "a" << "a";
        QTest::newRow("no colon") << "/home/me" << "/home/me/x" << "x";
    }
    void removePrefix() {
        QFETCH(QString, prefix);
        QFETCH(QString, full);
        QFETCH(QString, result);
        QCOMPARE(::removePrefix(prefix, full), result);
    }

    // Where a job reads or writes, as the job details and the jobs area name it:
    // never a lone ":" and never the bare local root in front of a folder.
    void placeText_data() {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::newRow("local folder") << "/" << "/home/ann/docs" << "/home/ann/docs";
        QTest::newRow("local root alone") << "/" << "" << "/";
        QTest::newRow("local relative") << "/" << "home/ann" << "/home/ann";
        QTest::newRow("drive") << "C:/" << "Users/ann" << "C:/Users/ann";
        // The drive already stands in the path, so the root is not put in front a second time.
        QTest::newRow("drive in path") << "C:/" << "C:/Users/ann" << "C:/Users/ann";
        QTest::newRow("remote folder") << "work" << "a/b" << "work:a/b";
        // The slash after the colon is kept: on some remotes an absolute path differs from a
        // relative one. The name "local" gets no special treatment.
        QTest::newRow("remote absolute") << "local" << "/data/photos" << "local:/data/photos";
        QTest::newRow("remote root") << "backup" << "" << "backup:";
        QTest::newRow("remote with colon") << "work:" << "a" << "work:a";
        QTest::newRow("whole fs") << "work:a" << "" << "work:a";
        // The remote may already hold a folder. The path is then joined with a slash, since
        // another colon would give "work:a:b".
        QTest::newRow("whole fs and path") << "work:a" << "b" << "work:a/b";
        QTest::newRow("local fs text") << "/home/ann" << "" << "/home/ann";
        QTest::newRow("nothing") << "" << "" << "";
        QTest::newRow("path only") << "" << "x/y" << "x/y";
    }
    void placeText() {
        QFETCH(QString, remote);
        QFETCH(QString, path);
        QFETCH(QString, text);
        QCOMPARE(::placeText(remote, path), text);
    }

    void smallHelpers() {
        QCOMPARE(addLeadingSlash(""), QStringLiteral("/"));
        QCOMPARE(addLeadingSlash("a"), QStringLiteral("/a"));
        QCOMPARE(addLeadingSlash("/a"), QStringLiteral("/a"));
        QCOMPARE(deleteColonInString("gdrive:"), QStringLiteral("gdrive"));
        // One colon at the end is removed, not all of them: "a::" becomes "a:".
        QCOMPARE(deleteColonInString("a::"), QStringLiteral("a:"));
        QCOMPARE(deleteColonInString(""), QString());
        QCOMPARE(deleteColonInString("x"), QStringLiteral("x"));
    }

    // Names that rclone reports as "remote:path" split back into what rclone
    // accepts, also when the file name holds ":".
    void namesWithColonsRoundTripThroughRclone() {
        RcloneServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        // An alias remote gives the data folder a name, so the paths travel as "loc:..." like
        // those of a real remote. It has to exist before the listing below can use it.
        const QJsonObject create{{"name", "loc"}, {"type", "alias"},
                                 {"parameters", QJsonObject{{"remote", server.dataDir()}}}};
        QCOMPARE(server.call("config/create", create).status, 200);
        const QString dir = server.dataDir() + QStringLiteral("/d");
        QVERIFY(QDir().mkpath(dir));
        for (const char* name : {"10:30 notes.txt", "a:b:c.txt", "plain.txt"}) {
            // Opening for writing creates an empty file, and the destructor closes it at the end
            // of the round. The names alone matter, not the content.
            QFile f(dir + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const auto listing = server.call("operations/list", QJsonObject{{"fs", "loc:"}, {"remote", "d"}});
        QCOMPARE(listing.status, 200);
        const QJsonArray list = listing.body.value("list").toArray();
        // The count is checked first, because the loop below would pass without testing anything
        // if the list were empty.
        QCOMPARE(list.size(), 3);
        for (const auto& v : list) {
            // Path is relative to the root of the remote, so a text such as "loc:d/10:30
            // notes.txt" arises, and the split has to stop at its first colon.
            const QString full = QStringLiteral("loc:") + v.toObject().value("Path").toString();
            const FsAndPath split = ::getFsAndPath(full);
            QCOMPARE(split.fs, QStringLiteral("loc"));
            // The colon goes back on here, since getFsAndPath returns the bare name and rclone
            // would read "loc" alone as a local path.
            const auto stat = server.call("operations/stat", QJsonObject{{"fs", split.fs + ":"}, {"remote", split.path}});
            QCOMPARE(stat.status, 200);
            // The status alone does not prove that the file was found: a null item reads as an
            // empty name here, and this comparison catches it.
            QCOMPARE(stat.body.value("item").toObject().value("Name").toString(), v.toObject().value("Name").toString());
        }
    }

    // The user's documents folder: "Documents" in the home folder, or the
    // one the desktop's user-dirs file names.
    void defaultLogFolderIsTheDocumentsFolder_data() {
        QTest::addColumn<QByteArray>("userDirs");  // none: no such file
        QTest::addColumn<QString>("folder");       // below the home folder
        QTest::newRow("the usual place") << QByteArray() << "Documents";
        QTest::newRow("named by the desktop")
            << QByteArray("# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n") << "Papers";
    }
    void defaultLogFolderIsTheDocumentsFolder() {
        QFETCH(QByteArray, userDirs);
        QFETCH(QString, folder);
        // Has to be set up before the folder is looked up, and stays alive until the comparison is
        // done because the expected path is built from it.
        ScopedHome home;
        QVERIFY(home.ok());
        // An empty array stands for a desktop without the file, which leads to the "Documents"
        // row.
        if (!userDirs.isEmpty())
            QVERIFY(home.writeUserDirs(userDirs));
        QCOMPARE(getDefaultLogFolderPath(), home.home() + u'/' + folder);
    }
};

// Supplies main() with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestRclonePath)
#include "tst_rclone_path.moc"
