#pragma once
// The program's SQLite database: where the file lives, how it is opened,
// created and upgraded, and the one named connection that every record class
// works through. The connection is opened on first use and then kept open.

#include "db/db_result.h"

#include <functional>
#include <optional>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

class DatabaseProvider {
public:
    static constexpr int kSchemaVersion = 15;
    // Display name of the built-in connection; jobs saved before jobs belonged
    // to connections are given to it on upgrade.
    static inline const QString kMigrationConnectionName = QStringLiteral("Embedded Rclone");
    static inline const QString kFileName = QStringLiteral("nuvora.db");
    static inline const QString kConnectionName = QStringLiteral("nuvora");

    // The open database, opening (creating or upgrading) it on first use. An
    // open that fails leaves nothing open, so the next use tries again. A file
    // written by a newer schema is refused and left untouched.
    static DbResult<QSqlDatabase> database();

    // Opens the file at the configured path (see getDatabasePath).
    static DbResult<QSqlDatabase> initDatabase();
    // Starts the check of every page of the database file on a thread of its
    // own, so that a start runs it while the window is built: the next open
    // takes its findings (waiting for them while it runs) instead of checking
    // again, when the file is still as it was checked. Nothing when the file
    // is open already, new or empty.
    static void checkInBackground();
    // Whether that check has its findings (none started: false).
    static bool backgroundCheckFinished();

    // The folder of the database file: the folder set with setDatabaseFolder,
    // else NUVORA_DB_DIR when set, else the user's documents folder.
    static QString getDatabasePath();
    static QString databaseFilePath();

    // Moves the database to another folder (an empty text returns to the
    // default). Closes an open connection.
    static void setDatabaseFolder(const QString& folder);

    // SQLite's count of the changes other connections (other windows of the
    // program, which are processes of their own) committed to the file since
    // this one opened it; nothing when the database cannot be opened.
    static std::optional<qint64> dataVersion();

    // Closes the connection (tests, and the end of the process).
    static void close();
    static bool isOpen();

    // Why the file could not be opened, in the words the user is told.
    enum class OpenFailure { isFolder, notADatabase, folderNotWritable, damaged, other };

    // The creation statements in order: job, history, mounts, JobGroupInfo,
    // TransferredItem and the index of its files by group.
    static QStringList initialScript();

    // Opens the connection read-only (tests of failed writes).
    static void setReadOnlyForTesting(bool readOnly);

private:
    static DbStatus onConfigure(QSqlDatabase& db);
    static DbStatus onCreate(QSqlDatabase& db, int version);
    static DbStatus onUpgrade(QSqlDatabase& db, int oldVersion, int newVersion);
};

// What the opening of the database tells whoever listens (the window's alerts).
class DatabaseEvents : public QObject {
    Q_OBJECT
public:
    static DatabaseEvents& instance();

signals:
    // Once per process when the file was written by a newer version of the
    // program: its path, the version found and the version this program
    // knows. The file is left as it is.
    void newerSchemaFound(const QString& path, int found, int known);
    // After every failed open (not for a newer schema): the file's path, the
    // reason and SQLite's own text. Nothing is overwritten.
    void openFailed(const QString& path, DatabaseProvider::OpenFailure why, const QString& error);

private:
    DatabaseEvents() = default;
};

// Statements on the shared connection. Values are always bound, never written
// into the SQL text; table and column names come from the record classes.
struct DbSelect {
    QString where;     // empty: every row
    QVariantList args; // bound to the ? of `where`, in order
    QString orderBy;   // empty: no ORDER BY
    int limit = -1;    // -1: no LIMIT
};

class QSqlRecord;
class DbRecord;

DbResult<QList<QSqlRecord>> dbQuery(const QString& table, const DbSelect& select = {});
// A SELECT written whole by a record class (joins, counts), its values bound
// to its ? in order.
DbResult<QList<QSqlRecord>> dbQuerySql(const QString& sql, const QVariantList& args = {});
// Inserts the record's set fields; returns the new row id.
DbResult<qint64> dbInsert(const QString& table, const DbRecord& record, bool orReplace);
// Updates the record's set fields where `where` holds; returns the rows changed.
DbResult<int> dbUpdate(const QString& table, const DbRecord& record, const QString& where,
                       const QVariantList& args);
DbResult<int> dbUpdateValues(const QString& table, const QList<QPair<QString, QVariant>>& values,
                             const QString& where, const QVariantList& args);
// Deletes where `where` holds (empty: every row); returns the rows deleted.
DbResult<int> dbDelete(const QString& table, const QString& where = {}, const QVariantList& args = {});

// A transaction on the shared connection, rolled back unless committed.
class DbTransaction {
public:
    DbTransaction();
    ~DbTransaction();
    DbTransaction(const DbTransaction&) = delete;
    DbTransaction& operator=(const DbTransaction&) = delete;
    const DbStatus& status() const { return m_status; }
    DbStatus commit();

private:
    DbStatus m_status;
    bool m_active = false;
};
