#pragma once
// The preference store: one INI file of typed key-value pairs, written at once.
// Keys are used exactly as given ("vemto.themeMode", "connections", ...).

#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class Preferences : public QObject {
    Q_OBJECT
public:
    // The process's store. Its file is NUVORA_PREFS_FILE when that is set,
    // otherwise nuvora.ini in the user's configuration folder ("Nuvora").
    static Preferences& instance();
    static QString defaultPath();

    explicit Preferences(const QString& iniPath, QObject* parent = nullptr);
    ~Preferences() override;

    QString path() const;

    bool contains(const QString& key) const;
    QStringList keys() const;

    QString getString(const QString& key, const QString& fallback = {}) const;
    bool getBool(const QString& key, bool fallback = false) const;
    int getInt(const QString& key, int fallback = 0) const;
    qint64 getInt64(const QString& key, qint64 fallback = 0) const;
    double getDouble(const QString& key, double fallback = 0.0) const;
    QStringList getStringList(const QString& key, const QStringList& fallback = {}) const;
    // Whether the stored text reads as the type (for falling back to defaults).
    bool hasInt(const QString& key) const;
    bool hasBool(const QString& key) const;

    void setString(const QString& key, const QString& value);
    void setBool(const QString& key, bool value);
    void setInt(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setStringList(const QString& key, const QStringList& value);
    void remove(const QString& key);
    // Removes every preference (secrets live elsewhere and are not touched).
    void clear();
    // Re-reads the file (another process of the program may have written it).
    void reload();
    // True once a write to the file failed (saveFailed was emitted).
    bool saveHasFailed() const { return m_saveFailureTold; }
    // True when the file was there at the start but could not be read (no
    // permission): the values are the defaults, and nothing is saved there.
    bool readHasFailed() const { return m_readFailed; }
    // Where the file found unreadable at the start was kept (beside it, named
    // "<name>.damaged-<date>-<time>"); the store began empty then. Empty when
    // the file was sound or absent.
    QString damagedFileKeptAt() const { return m_damagedKeptAt; }
    // Whether these bytes cannot be a preference file: not UTF-8 text, or
    // holding control characters other than tabs and line ends.
    static bool unreadableText(const QByteArray& bytes);

signals:
    void changed(const QString& key);
    // The file could not be written (told once per store; the values stay in
    // memory for this run).
    void saveFailed(const QString& path);

private:
    // What tells one state of the file from another (a rewrite changes its
    // change time; another process's rewrite, its times or size).
    struct FileStamp {
        bool exists = false;
        qint64 size = 0;
        qint64 modifiedMs = 0;
        qint64 changedMs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    void write(const QString& key, const QVariant& value);
    void open(const QString& iniPath);
    // Moves the unreadable file aside (copies it when it cannot be moved);
    // the name it was kept under, or empty when neither worked.
    static QString keepDamaged(const QString& iniPath);
    void syncAndCheck();
    FileStamp fileStamp() const;
    bool fileUnchangedSinceSync() const;
    FileStamp m_synced;  // the file as this object last wrote or read it
    bool m_saveFailureTold = false;
    bool m_readFailed = false;
    QString m_damagedKeptAt;
    std::unique_ptr<QSettings> m_settings;
};
