/*
 * Turns the saved jobs into a JSON file and such a file back into table rows. An import first
 * checks and converts every entry in memory, then opens one transaction and makes three passes
 * over the result: parents are inserted, then children, then the parents' child lists are
 * rewritten. The passes share a map from the ids in the file to the new ids, which is why their
 * order matters. Any failure returns before the commit, with its reason logged.
 */
#include "controller/job_transfer.h"

#include "db/database_provider.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "util/filesize_formatter.h"
#include "util/log.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <nlohmann/json.hpp>

namespace jobTransfer {

namespace {

using json = nlohmann::json;

// A fresh job from one file entry: "id" and "type" integers, every other
// column a text; null or missing leaves the column unset, except the two
// times, which become `now`.
std::optional<Job> jobFromEntry(const json& entry, qsizetype index, const QString& now, QString* error) {
    if (!entry.is_object()) {
        *error = AppLocalizations::current().reasonEntryNotObject(index);
        return std::nullopt;
    }
    Job job;
    for (int c = 0; c < job.columnCount(); ++c) {
        const QString name = job.columnName(c);
        // Columns are looked up by name, so the order of the keys is free and keys that are not
        // columns are ignored.
        const auto it = entry.find(name.toStdString());
        if (it == entry.end() || it->is_null()) {
            if (c == Job::LastUpdated || c == Job::Created)
                job.setValue(c, now);
            continue;
        }
        const bool integer = job.columnType(c) == DbValueType::Integer;
        // Nothing is converted between types: the text "3" or the number 3.0 in an integer column
        // refuses the entry, as does a number in a text column.
        if (integer ? !it->is_number_integer() : !it->is_string()) {
            *error = AppLocalizations::current().reasonEntryWrongValue(index, name);
            return std::nullopt;
        }
        if (integer) {
            job.setValue(c, QVariant(it->get<qint64>()));
            continue;
        }
        const QString text = QString::fromStdString(it->get<std::string>());
        const qsizetype limit = maxImportLength(c);
        // The size counts UTF-16 units, so a character outside the basic plane, such as an emoji,
        // counts as two. A text of exactly the limit is still taken.
        if (text.size() > limit) {
            *error = AppLocalizations::current().reasonEntryTooLong(index, name, text.size(), limit);
            return std::nullopt;
        }
        job.setValue(c, QVariant(text));
    }
    return job;
}

// An unset flag or any other text, "True" included, makes the job a parent.
bool isChild(const Job& job) { return job.isChildJob() == QStringLiteral("true"); }

} // namespace

qsizetype maxImportLength(int column) {
    switch (column) {
    case Job::Title:
        return kMaxImportTitleLength;
    case Job::SrcRemote:
    case Job::DstRemote:
    case Job::ConnectionName:
        return kMaxImportNameLength;
    case Job::SrcPath:
    case Job::DstPath:
        return kMaxImportPathLength;
    case Job::ConfigJson:
    case Job::AnotherAddTargetList:
        return kMaxImportSettingsLength;
    default:
        return kMaxImportShortLength;
    }
}

QString isoTime(const QDateTime& time) { return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }

QString jobsFileName(const QDateTime& time) {
    QString stamp = isoTime(time);
    stamp.replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-')).replace(QLatin1Char('T'), QLatin1Char('_'));
    return QStringLiteral("rclone_jobs_") + stamp + QStringLiteral(".json");
}

QString exportJobsToTempFile(const QList<Job>& jobs, const QDateTime& now) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Job& job : jobs)
        list.push_back(job.toJson());
    const QString path = QDir(Global::tempFolder()).filePath(jobsFileName(now));
    // QSaveFile writes beside the target and puts the file in place at commit, so a failed write
    // leaves no half-written file under the final name.
    QSaveFile file(path);
    const QByteArray text = QByteArray::fromStdString(list.dump());
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        appLogDebug(QStringLiteral("Error exporting jobs: ") + file.errorString());
        return {};
    }
    appLogDebug(QStringLiteral("Jobs exported to: ") + path);
    return path;
}

DbResult<QList<Job>> importJobsFromFile(const QString& path, const QDateTime& now) {
    // Each refusal goes through here, so the log holds the same reason the caller gets.
    const auto failed = [](const QString& why) {
        appLogDebug(QStringLiteral("Error importing jobs: ") + why);
        return DbResult<QList<Job>>::failure(why);
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(file.errorString());
    if (file.size() > kMaxImportFileBytes)
        return failed(AppLocalizations::current().reasonFileTooLarge(readableFileSize(qint64(kMaxImportFileBytes))));
    // Read at most one byte past the limit: a file that grows meanwhile is refused too.
    const QByteArray text = file.read(kMaxImportFileBytes + 1);
    if (text.size() > kMaxImportFileBytes)
        return failed(AppLocalizations::current().reasonFileTooLarge(readableFileSize(qint64(kMaxImportFileBytes))));
    // The last argument but one leaves out a callback and the last turns exceptions off: malformed
    // text comes back as a discarded value, tested next.
    const json entries = json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (entries.is_discarded())
        return failed(AppLocalizations::current().reasonFileNotJson());
    if (!entries.is_array())
        return failed(AppLocalizations::current().reasonFileNotJobList());

    const QString nowText = isoTime(now);
    QList<Job> parsed;
    // The whole file is converted before the database is touched. Messages count entries from 1,
    // hence i + 1.
    for (qsizetype i = 0; i < qsizetype(entries.size()); ++i) {
        QString error;
        const std::optional<Job> job = jobFromEntry(entries[i], i + 1, nowText, &error);
        if (!job)
            return failed(error);
        parsed << *job;
    }

    // Each return between here and the commit abandons the transaction, so rows already inserted
    // do not stay.
    DbTransaction transaction;
    if (!transaction.status().ok())
        return failed(transaction.status().error());
    QHash<qint64, qint64> newIds;
    QList<Job> imported;
    QList<qsizetype> sourceOf;  // the file entry of each imported job
    const auto insert = [&](Job job, qsizetype entry) -> QString {
        // An entry without a positive id is still imported, but no link can lead to it. When two
        // entries carry the same id, links go to the one inserted later.
        const qint64 oldId = job.id().value_or(-1);
        // The id in the file belongs to the table it was exported from and could clash with a row
        // here, so the row gets a new one.
        job.setId(std::nullopt);
        const DbResult<qint64> id = Job::insert(job);
        if (!id.ok())
            return id.error();
        job.setId(id.value());
        if (oldId > 0)
            newIds.insert(oldId, id.value());
        imported << job;
        sourceOf << entry;
        return {};
    };
    // Parents go first because a child's parentId can be translated only once its parent has a new
    // id.
    for (qsizetype i = 0; i < parsed.size(); ++i) {
        if (isChild(parsed[i]))
            continue;
        Job parent = parsed[i];
        // A parent has no parent of its own, so whatever the file says here is dropped.
        parent.setParentId(std::nullopt);
        if (const QString error = insert(parent, i); !error.isEmpty())
            return failed(error);
    }
    for (qsizetype i = 0; i < parsed.size(); ++i) {
        if (!isChild(parsed[i]))
            continue;
        Job child = parsed[i];
        if (const std::optional<QString> parent = child.parentId()) {
            bool number = false;
            const qint64 old = parent->toLongLong(&number);
            // With old id 5 imported as 21, "5" becomes "21"; a text that is no number or an id
            // that was not imported clears the link.
            child.setParentId(number && newIds.contains(old) ? std::optional<QString>(QString::number(newIds.value(old)))
                                                              : std::nullopt);
        }
        if (const QString error = insert(child, i); !error.isEmpty())
            return failed(error);
    }
    // The lists wait until now because they name children, whose new ids exist only after the
    // second pass.
    for (qsizetype k = 0; k < imported.size(); ++k) {
        // A reference, so that the jobs handed back carry the rewritten list as well as the rows
        // do.
        Job& job = imported[k];
        if (isChild(job))
            continue;
        // The insertion order differs from the file's: for child, parent, child the parent is
        // imported first, and sourceOf leads from there back to entry 1, counted from 0.
        const std::optional<QString> list = parsed[sourceOf[k]].anotherAddTargetList();
        if (!list || list->isEmpty())
            continue;
        const json ids = json::parse(list->toStdString(), nullptr, false);
        if (ids.is_discarded() || !ids.is_array())
            return failed(AppLocalizations::current().reasonEntryBadChildList(sourceOf[k] + 1));
        // With 5 imported as 21 and 9 not in the file, [5,9] becomes [21]; the order of the
        // remaining ids is kept.
        json mapped = json::array();
        for (const json& id : ids) {
            if (!id.is_number_integer())
                return failed(AppLocalizations::current().reasonEntryBadChildList(sourceOf[k] + 1));
            // Ids of jobs that were not imported would name rows of another database.
            if (newIds.contains(id.get<qint64>()))
                mapped.push_back(newIds.value(id.get<qint64>()));
        }
        job.setAnotherAddTargetList(QString::fromStdString(mapped.dump()));
        // Only the id and the list are set in this record, since the insert has already written
        // the other columns.
        Job links;
        links.setId(job.id());
        links.setAnotherAddTargetList(job.anotherAddTargetList());
        const DbResult<int> updated = Job::update(links);
        if (!updated.ok())
            return failed(updated.error());
    }
    const DbStatus committed = transaction.commit();
    if (!committed.ok())
        return failed(committed.error());
    appLogDebug(QStringLiteral("Imported %1 jobs from: %2").arg(imported.size()).arg(path));
    return imported;
}

} // namespace jobTransfer
