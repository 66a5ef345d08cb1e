/*
 * Keeps job definitions as table rows, resolves a parent's list of child jobs and exports a job as
 * JSON. Reads go through dbQuery and toJobs, which passes an error on or fills one Job per row.
 * Parent and child are linked twice, by the id list in the parent and by isChildJob and parentId
 * in the child, and the methods here that change one side do not adjust the other.
 */
#include "db/job.h"

#include "db/database_provider.h"

#include <array>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlRecord>
#include <nlohmann/json.hpp>

namespace {
// Must stay in the order of the enum Column, which indexes it. isChildJob and parentId are text
// columns, so conditions on them bind "true" and decimal text, not a boolean or a number.
constexpr std::array<DbColumn, 15> kJobColumns{{
    {"id", DbValueType::Integer},
    {"title", DbValueType::Text},
    {"type", DbValueType::Integer},
    {"lastUpdated", DbValueType::Text},
    {"lastExecution", DbValueType::Text},
    {"created", DbValueType::Text},
    {"srcRemote", DbValueType::Text},
    {"srcPath", DbValueType::Text},
    {"dstRemote", DbValueType::Text},
    {"dstPath", DbValueType::Text},
    {"configJson", DbValueType::Text},
    {"anotherAddTargetList", DbValueType::Text},
    {"isChildJob", DbValueType::Text},
    {"parentId", DbValueType::Text},
    {"connectionName", DbValueType::Text},
}};

DbResult<QList<Job>> toJobs(const DbResult<QList<QSqlRecord>>& rows) {
    if (!rows) return rows.status();
    QList<Job> jobs;
    for (const QSqlRecord& r : rows.value()) {
        Job j;
        j.readRow(r);
        jobs << j;
    }
    return jobs;
}
} // namespace

Job::Job() : DbRecord(kJobColumns) {}

// A missing row is a success with an empty Job, so callers must look at id() to tell it from a
// stored one.
DbResult<Job> Job::get(qint64 id) {
    const DbSelect sel{QStringLiteral("id = ?"), {id}, {}, -1};
    const DbResult<QList<Job>> jobs = toJobs(dbQuery(kTable, sel));
    if (!jobs) return jobs.status();
    return jobs.value().isEmpty() ? Job() : jobs.value().first();
}

DbResult<QList<Job>> Job::getAll() {
    return toJobs(dbQuery(kTable));
}

DbResult<qint64> Job::insert(const Job& job) {
    return dbInsert(kTable, job, true);
}

// The id picks the row and must be set; fields left unset keep their stored values, so a partly
// filled Job can be used.
DbResult<int> Job::update(const Job& job) {
    return dbUpdate(kTable, job, QStringLiteral("id = ?"), {job.value(Id)});
}

// The number is written as text to suit the column: 42 becomes "42", the form deleteChildJobs
// compares with.
DbResult<int> Job::updateParentId(qint64 id, qint64 parentId) {
    const QList<QPair<QString, QVariant>> values{{QStringLiteral("parentId"), QString::number(parentId)}};
    return dbUpdateValues(kTable, values, QStringLiteral("id = ?"), {id});
}

DbResult<int> Job::remove(qint64 id) {
    return dbDelete(kTable, QStringLiteral("id = ?"), {id});
}

// Both conditions must hold: for parent 7, a row with parentId "7" but a null isChildJob stays.
// The parent's own row and its id list are not touched.
DbResult<int> Job::deleteChildJobs(qint64 parentId) {
    return dbDelete(kTable, QStringLiteral("isChildJob = ? AND parentId = ?"),
                    {QStringLiteral("true"), QString::number(parentId)});
}

DbResult<QList<Job>> Job::getChildJobs(const std::optional<Job>& job) {
    if (!job) return QList<Job>();
    const std::optional<QString> list = job->anotherAddTargetList();
    // No list, or an empty text, means no children. It is caught here because an empty text is not
    // valid JSON and would otherwise be reported as an error.
    if (!list || list->isEmpty()) return QList<Job>();
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(list->toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return DbResult<QList<Job>>::failure(QStringLiteral("child job list is not JSON: ") +
                                             parseError.errorString());
    if (!doc.isArray())
        return DbResult<QList<Job>>::failure(QStringLiteral("child job list is not a JSON array"));

    QList<Job> children;
    for (const QJsonValue& v : doc.array()) {
        const double d = v.toDouble();
        if (!v.isDouble() || d != double(qint64(d)))
            return DbResult<QList<Job>>::failure(
                QStringLiteral("child job id is not an integer: ") +
                QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)));
        // A row that cannot be read fails the whole list: a job is never run
        // with only some of its destinations.
        const DbResult<Job> child = get(qint64(d));
        if (!child) return child.status();
        children << child.value();
    }
    return children;
}

DbResult<int> Job::deleteJobByConnectionName(const QString& name) {
    return dbDelete(kTable, QStringLiteral("connectionName = ?"), {name});
}

DbResult<int> Job::updateConnectionName(const QString& oldName, const QString& newName) {
    const QList<QPair<QString, QVariant>> values{{QStringLiteral("connectionName"), newName}};
    return dbUpdateValues(kTable, values, QStringLiteral("connectionName = ?"), {oldName});
}

// The ordered JSON type keeps keys in the order they are added, which is column order; the
// library's default type would sort them by name.
nlohmann::ordered_json Job::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (int i = 0; i < columnCount(); ++i) {
        const std::string key = columnName(i).toStdString();
        const QVariant v = value(i);
        // Null is tested first because a null value would otherwise turn into 0 or an empty text.
        // Unset and null fields look the same in the output. The last branch serves the text
        // columns, so configJson comes out as one string, not as nested JSON.
        if (v.isNull())
            out[key] = nullptr;
        else if (columnType(i) == DbValueType::Integer)
            out[key] = v.toLongLong();
        else
            out[key] = v.toString().toStdString();
    }
    return out;
}

// Gives a short form with five of the columns; paths, remotes and configJson are left out.
QString Job::toString() const {
    return QStringLiteral("Job{id: ") + fieldText(Id) + QStringLiteral(", title: ") + fieldText(Title) +
           QStringLiteral(", type: ") + fieldText(Type) + QStringLiteral(", lastUpdated: ") +
           fieldText(LastUpdated) + QStringLiteral(", created: ") + fieldText(Created) + QLatin1Char('}');
}
