#include "util/preferences.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
// QSettings treats '/' and '\' as group separators; our keys never hold them,
// but a display name inside a key might. Keep such keys flat.
QString flat(const QString& key) {
    QString k = key;
    k.replace(QLatin1Char('/'), QStringLiteral("%2F"));
    k.replace(QLatin1Char('\\'), QStringLiteral("%5C"));
    return k;
}
QString unflat(const QString& key) {
    QString k = key;
    k.replace(QStringLiteral("%2F"), QStringLiteral("/"));
    k.replace(QStringLiteral("%5C"), QStringLiteral("\\"));
    return k;
}
} // namespace

Preferences& Preferences::instance() {
    static Preferences* p = new Preferences(defaultPath());
    return *p;
}

QString Preferences::defaultPath() {
    const QString env = qEnvironmentVariable("NUVORA_PREFS_FILE");
    if (!env.isEmpty())
        return env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Nuvora/nuvora.ini");
}

Preferences::Preferences(const QString& iniPath, QObject* parent) : QObject(parent) {
    QDir().mkpath(QFileInfo(iniPath).absolutePath());
    // A file that is no preference file (damaged on disk, or another file
    // named here) would be read as odd keys and rewritten at the first save:
    // it is kept beside under a name that says so, and the store begins empty.
    bool damaged = false;
    bool unreadable = false;
    {
        QFile file(iniPath);
        if (file.open(QIODevice::ReadOnly))
            damaged = unreadableText(file.readAll());
        else
            unreadable = QFileInfo::exists(iniPath);
    }
    if (!damaged) {
        open(iniPath);
        // A file there that cannot be read (no permission, a folder of that
        // name) is left as it is: the store runs on defaults, and its saves
        // fail as well (the file is read before every write).
        m_readFailed = unreadable;
        if (unreadable)
            qWarning("The preference file %s cannot be read: the settings begin from their defaults",
                     qPrintable(iniPath));
        if (m_settings->status() != QSettings::FormatError)
            return;
        m_settings.reset();
    }
    m_damagedKeptAt = keepDamaged(iniPath);
    if (m_damagedKeptAt.isEmpty()) {
        // Nowhere to keep it: it is left as it is, never rewritten from here
        // (a folder that takes no new file takes no save either, which is told).
        qWarning("The preference file %s cannot be read and cannot be kept aside", qPrintable(iniPath));
    } else {
        if (QFile::exists(iniPath))
            QFile::remove(iniPath);  // copied aside: the store begins empty
        qWarning("The preference file %s cannot be read; it was kept as %s", qPrintable(iniPath),
                 qPrintable(m_damagedKeptAt));
    }
    open(iniPath);
}

void Preferences::open(const QString& iniPath) {
    m_settings = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
    // The file as read now: until it changes, what this object holds is what it holds.
    m_synced = fileStamp();
    m_settings->sync();
}

bool Preferences::unreadableText(const QByteArray& bytes) {
    for (const char c : bytes) {
        const uchar u = uchar(c);
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
            return true;
        if (u == 0x7F)
            return true;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    [[maybe_unused]] const QString text = utf8.decode(bytes);
    return utf8.hasError();
}

QString Preferences::keepDamaged(const QString& iniPath) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString kept = iniPath + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = iniPath + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    if (QFile::rename(iniPath, kept) || QFile::copy(iniPath, kept))
        return QDir::toNativeSeparators(kept);
    return QString();
}

Preferences::~Preferences() = default;

QString Preferences::path() const { return m_settings->fileName(); }

bool Preferences::contains(const QString& key) const { return m_settings->contains(flat(key)); }

QStringList Preferences::keys() const {
    QStringList out;
    for (const QString& k : m_settings->allKeys())
        out << unflat(k);
    return out;
}

QString Preferences::getString(const QString& key, const QString& fallback) const {
    const QVariant v = m_settings->value(flat(key));
    return v.isValid() ? v.toString() : fallback;
}

bool Preferences::getBool(const QString& key, bool fallback) const {
    return hasBool(key) ? m_settings->value(flat(key)).toBool() : fallback;
}

int Preferences::getInt(const QString& key, int fallback) const {
    bool ok = false;
    const int v = m_settings->value(flat(key)).toString().toInt(&ok);
    return ok ? v : fallback;
}

qint64 Preferences::getInt64(const QString& key, qint64 fallback) const {
    bool ok = false;
    const qint64 v = m_settings->value(flat(key)).toString().toLongLong(&ok);
    return ok ? v : fallback;
}

double Preferences::getDouble(const QString& key, double fallback) const {
    bool ok = false;
    const double v = m_settings->value(flat(key)).toString().toDouble(&ok);
    return ok ? v : fallback;
}

QStringList Preferences::getStringList(const QString& key, const QStringList& fallback) const {
    const QVariant v = m_settings->value(flat(key));
    if (!v.isValid())
        return fallback;
    return v.toStringList();
}

bool Preferences::hasInt(const QString& key) const {
    bool ok = false;
    m_settings->value(flat(key)).toString().toLongLong(&ok);
    return ok;
}

bool Preferences::hasBool(const QString& key) const {
    const QString s = m_settings->value(flat(key)).toString().toLower();
    return s == QLatin1String("true") || s == QLatin1String("false");
}

void Preferences::write(const QString& key, const QVariant& value) {
    const QString k = flat(key);
    // Each save rewrites the whole file and waits for the disk: a value the
    // file already holds is not saved again, unless another process has
    // changed the file since this one last read it (its value may differ).
    if (m_settings->contains(k) && m_settings->value(k) == value && fileUnchangedSinceSync()) {
        emit changed(key);
        return;
    }
    m_settings->setValue(k, value);
    syncAndCheck();
    emit changed(key);
}

Preferences::FileStamp Preferences::fileStamp() const {
    const QFileInfo info(m_settings->fileName());
    if (!info.exists())
        return {};
    return {true, info.size(), info.lastModified().toMSecsSinceEpoch(),
            info.fileTime(QFileDevice::FileMetadataChangeTime).toMSecsSinceEpoch()};
}

bool Preferences::fileUnchangedSinceSync() const { return m_synced.exists && fileStamp() == m_synced; }

void Preferences::syncAndCheck() {
    m_settings->sync();
    // A save that failed leaves values the file does not hold: no value is
    // taken as saved until a save succeeds.
    m_synced = m_settings->status() == QSettings::AccessError ? FileStamp{} : fileStamp();
    if (m_settings->status() == QSettings::AccessError && !m_saveFailureTold) {
        m_saveFailureTold = true; // told once; the values stay in memory for this run
        emit saveFailed(QDir::toNativeSeparators(m_settings->fileName()));
    }
}

void Preferences::setString(const QString& key, const QString& value) { write(key, value); }
void Preferences::setBool(const QString& key, bool value) {
    write(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}
void Preferences::setInt(const QString& key, qint64 value) { write(key, QString::number(value)); }
void Preferences::setDouble(const QString& key, double value) { write(key, QString::number(value, 'g', 17)); }
void Preferences::setStringList(const QString& key, const QStringList& value) { write(key, value); }

void Preferences::remove(const QString& key) {
    m_settings->remove(flat(key));
    syncAndCheck();
    emit changed(key);
}

void Preferences::clear() {
    m_settings->clear();
    syncAndCheck();
    emit changed(QString());
}

void Preferences::reload() {
    m_synced = fileStamp();
    m_settings->sync();
}
