// Client windows: ids, command line and the key passed out of sight.
#include "model/global.h"
#include "util/log.h"
#include "util/window.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void clientWindowsGetIncreasingIdsAndTheKeyInTheEnvironment() {
        QTemporaryDir dir;
        const QString script = dir.path() + "/fake-nuvora.sh";
        {
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\nprintf '%s|' \"$@\" >> \"$OUT\"\nprintf '%s\\n' \"$NUVORA_WINDOW_KEY\" >> \"$OUT\"\n");
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QString out = dir.path() + "/out.txt";
        qputenv("OUT", out.toUtf8());
        setStandaloneProgram(script);
        WindowHooks hooks;
        hooks.commPort = [] { return 13544; };
        setWindowHooks(hooks);

        QCOMPARE(nextClientWindowId(), 1);
        for (int i = 0; i < 3; ++i)
            QCoro::waitFor(createClientWindow());
        QCOMPARE(nextClientWindowId(), 4);
        const auto lineCount = [&out] {
            QFile f(out);
            return f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') : 0;
        };
        QTRY_COMPARE(lineCount(), 3);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        lines.sort();
        const QString key = Global::commClientAuthKey();
        QCOMPARE(lines, (QStringList{"--client-window-standalone|1|13544|-|" + key,
                                     "--client-window-standalone|2|13544|-|" + key,
                                     "--client-window-standalone|3|13544|-|" + key}));
        setWindowHooks({});
    }

    void failedLaunchIsLogged() {
        setStandaloneProgram("/nonexistent/nuvora");
        QVERIFY(!launchStandaloneWindow("--client-window-standalone", "9", 13542, "k"));
        bool found = false;
        for (const LogEntry& e : Global::logger().entries())
            found = found || (e.level == LogLevel::Error &&
                              e.message.startsWith("Error launching window (--client-window-standalone): "));
        QVERIFY(found);
    }
};

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
