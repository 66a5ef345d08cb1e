#pragma once
// Encrypting an rclone configuration file the way a user does: rclone's own
// interactive "rclone config", its "Set configuration password" entry.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <utility>

namespace rctest {

// Whether the file starts (after blank and comment lines) with rclone's marker.
inline bool configIsEncrypted(const QString& config) {
    QFile f(config);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
            continue;
        return line == "RCLONE_ENCRYPT_V0:";
    }
    return false;
}

// Sets the password of the configuration file (which holds at least one
// remote) with "rclone config", answering each question once rclone has asked
// it: rclone reads every answer afresh from its input, so answers sent ahead
// of their question are lost. Empty, or what went wrong.
inline QString encryptConfig(const QString& config, const QByteArray& password) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("rclone"), {QStringLiteral("--config"), config, QStringLiteral("config")});
    if (!p.waitForStarted(30000))
        return QStringLiteral("rclone did not start: ") + p.errorString();
    const QList<std::pair<QByteArray, QByteArray>> steps = {
        {"s/q> ", "s"},
        {"a/q> ", "a"},
        {"Enter NEW configuration password:\npassword:", password},
        {"Confirm NEW configuration password:\npassword:", password},
        {"c/u/q> ", "q"},
        {"s/q> ", "q"}};
    QByteArray seen;
    qsizetype from = 0;
    for (const auto& [prompt, answer] : steps) {
        const QDeadlineTimer deadline(60000);
        qsizetype at = -1;
        while ((at = seen.indexOf(prompt, from)) < 0) {
            if (deadline.hasExpired() || p.state() == QProcess::NotRunning) {
                p.kill();
                p.waitForFinished(5000);
                return QStringLiteral("rclone config did not ask \"%1\": %2")
                    .arg(QString::fromUtf8(prompt), QString::fromUtf8(seen));
            }
            p.waitForReadyRead(200);
            seen += p.readAll();
        }
        from = at + prompt.size();
        p.write(answer + '\n');
    }
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return QStringLiteral("rclone config did not end");
    }
    if (!configIsEncrypted(config))
        return QStringLiteral("the configuration was not encrypted: ") + QString::fromUtf8(seen);
    return {};
}

} // namespace rctest
