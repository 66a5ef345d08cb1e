#pragma once
// A file this process cannot read, for as long as this lives: its mode gives
// no one any right, and for root (whom modes do not stop) the calling thread
// also gives up, from its effective set, the two capabilities that pass over
// file modes; both come back at the end. ok() is false when it could not be made.

#include <QFile>
#include <QString>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class UnreadableFile {
public:
    explicit UnreadableFile(const QString& path) : m_path(path), m_mode(QFile::permissions(path)) {
        if (!QFile::setPermissions(m_path, QFileDevice::Permissions()))
            return;
        m_modeTaken = true;
        if (::geteuid() == 0) {
            if (!capabilities(false))
                return;
            m_capabilitiesDropped = true;
        }
        QFile probe(m_path);
        m_ok = !probe.open(QIODevice::ReadOnly);
    }
    ~UnreadableFile() { restore(); }
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;

    bool ok() const { return m_ok; }
    // The file can be read again (done at the end of life too).
    void restore() {
        m_ok = false;
        if (m_capabilitiesDropped)
            capabilities(true);
        m_capabilitiesDropped = false;
        if (m_modeTaken)
            QFile::setPermissions(m_path, m_mode);
        m_modeTaken = false;
    }

private:
    // Takes CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH out of the calling
    // thread's effective set, or puts them back (they stay permitted).
    static bool capabilities(bool effective) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        if (::syscall(SYS_capget, &header, data) != 0)
            return false;
        const __u32 bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        if (effective)
            data[0].effective |= bits & data[0].permitted;
        else
            data[0].effective &= ~bits;
        return ::syscall(SYS_capset, &header, data) == 0;
    }

    QString m_path;
    QFileDevice::Permissions m_mode;
    bool m_modeTaken = false;
    bool m_capabilitiesDropped = false;
    bool m_ok = false;
};
