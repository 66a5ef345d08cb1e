#pragma once
// A folder in which no file can be created or replaced, for as long as this
// lives: read only for a normal user, immutable for root (whom permissions do
// not stop). ok() is false when the folder could not be locked.

#include <QFile>
#include <QProcess>
#include <QString>
#include <unistd.h>

class FolderLock {
public:
    explicit FolderLock(const QString& dir) : m_dir(dir) {
        if (::geteuid() == 0)
            m_ok = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_dir}) == 0;
        else
            m_ok = QFile::setPermissions(m_dir, QFile::ReadOwner | QFile::ExeOwner);
    }
    ~FolderLock() { unlock(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool ok() const { return m_ok; }
    // Lets files be written there again (done at the end of life too).
    void unlock() {
        if (!m_ok)
            return;
        m_ok = false;
        if (::geteuid() == 0)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_dir});
        else
            QFile::setPermissions(m_dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private:
    QString m_dir;
    bool m_ok = false;
};
