#include "controller/name_clash.h"

#include "controller/file_listing.h"
#include "controller/selected_fs_path.h"
#include "util/log.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <vector>

namespace {
QString folded(const QString& name) {
    return name.toCaseFolded();
}

QSet<QString> foldedSet(const QStringList& names) {
    QSet<QString> out;
    for (const QString& n : names)
        out.insert(folded(n));
    return out;
}

QString numberedAmong(const QString& name, bool isDir, const QSet<QString>& taken) {
    QString base = name;
    QString extension;
    if (!isDir) {
        // "archive.tar.gz" keeps ".gz"; ".bashrc" and "notes." have no extension.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot > 0 && dot < name.size() - 1) {
            base = name.left(dot);
            extension = name.mid(dot);
        }
    }
    // A name numbered already counts on from its number, as duplicated jobs do.
    static const QRegularExpression counted(QStringLiteral(" \\((\\d{1,9})\\)$"));
    qint64 n = 1;
    const QRegularExpressionMatch m = counted.match(base);
    if (m.hasMatch()) {
        n = m.captured(1).toLongLong() + 1;
        base = base.left(m.capturedStart());
    }
    QString candidate;
    do {
        candidate = base + QStringLiteral(" (%1)").arg(n) + extension;
        ++n;
    } while (taken.contains(folded(candidate)));
    return candidate;
}
} // namespace

namespace nameClash {

bool sameName(const QString& a, const QString& b) {
    return folded(a) == folded(b);
}

QString numberedName(const QString& name, bool isDir, const QStringList& taken) {
    return numberedAmong(name, isDir, foldedSet(taken));
}

QCoro::Task<ClashCheck> findClashes(QString remote, QString path, QList<ClashEntry> entries, bool missingIsEmpty) {
    ClashCheck check;
    auto folder = FileItemPtr::create();
    folder->IsDir = true;
    folder->Remote = remote;
    folder->Path = path;
    // Fresh from rclone (never the cache): it decides whether files are replaced.
    FileListing listing = co_await fetchChildFileItemsResult(folder, false, false, missingIsEmpty ? 1 : 2, false);
    if (!listing.ok() && missingIsEmpty) {
        // A folder that is not there yet (a copy into a new subfolder) holds no
        // names; one that is there but could not be listed is asked once more.
        const FolderCheck there = co_await checkFolder(remote, path);
        if (!there.error && !there.folder)
            co_return check;
        if (!there.error) {
            FileListing again = co_await fetchChildFileItemsResult(folder, false, false, 2, false);
            listing = std::move(again);
        }
    }
    if (!listing.ok()) {
        check.error = *listing.error;
        appLogError(QStringLiteral("nameClash: %1:%2 could not be listed: %3").arg(remote, path, *check.error));
        co_return check;
    }
    for (const FileItemPtr& item : listing.items)
        check.taken << item->Name;
    const QSet<QString> there = foldedSet(check.taken);
    for (const ClashEntry& entry : entries)
        if (there.contains(folded(entry.name))) check.clashing << entry.name;
    co_return check;
}

QStringList namesFor(const QList<ClashEntry>& entries, const ClashCheck& check, ClashChoice choice) {
    const QSet<QString> clashing = foldedSet(check.clashing);
    // The names in use once the batch is in: the folder's and the batch's own.
    QSet<QString> used = foldedSet(check.taken);
    for (const ClashEntry& entry : entries)
        used.insert(folded(entry.name));
    QStringList names;
    for (const ClashEntry& entry : entries) {
        if (!clashing.contains(folded(entry.name)) || choice == ClashChoice::replace) {
            names << entry.name;
        } else if (choice == ClashChoice::skip) {
            names << QString();
        } else {
            const QString numbered = numberedAmong(entry.name, entry.isDir, used);
            used.insert(folded(numbered));
            names << numbered;
        }
    }
    return names;
}

QCoro::Task<std::optional<QStringList>> resolve(QString remote, QString path, QList<ClashEntry> entries,
                                                QString folderLabel, std::shared_ptr<ClashAsker> asker) {
    const std::shared_ptr<ClashAsker> a = std::move(asker);
    const ClashCheck check = co_await findClashes(remote, path, entries);
    if (!check.ok()) {
        if (a) a->checkFailed(folderLabel, *check.error);
        co_return std::nullopt;
    }
    if (check.clashing.isEmpty()) co_return namesFor(entries, check, ClashChoice::replace);
    if (!a) {
        // Nobody to ask: nothing is replaced.
        appLogError(QStringLiteral("nameClash: %1 item(s) exist in %2:%3; nothing sent")
                        .arg(check.clashing.size())
                        .arg(remote, path));
        co_return std::nullopt;
    }
    ClashQuestion question;
    question.folder = folderLabel;
    question.clashing = check.clashing;
    question.total = int(entries.size());
    for (const ClashEntry& entry : entries)
        if (sameName(entry.name, check.clashing.first())) {
            QStringList taken = check.taken;
            for (const ClashEntry& e : entries)
                taken << e.name;
            question.numberedExample = numberedName(entry.name, entry.isDir, taken);
            break;
        }
    const std::optional<ClashChoice> choice = co_await a->ask(question);
    if (!choice) co_return std::nullopt;
    appLogInfo(QStringLiteral("nameClash: %1 of %2 item(s) exist in %3:%4; choice %5")
                   .arg(check.clashing.size())
                   .arg(entries.size())
                   .arg(remote, path)
                   .arg(int(*choice)));
    co_return namesFor(entries, check, *choice);
}

QCoro::Task<ClashCheck> listDestination(QString remote, QString path) {
    const QList<ClashEntry> none;
    ClashCheck check = co_await findClashes(remote, path, none, true);
    co_return check;
}

namespace {
// Destination folders listed at once: as many requests as the network layer
// sends to one server at a time (more would only wait in its queue).
constexpr int kListingsAtOnce = 6;
// The longest the sorting of a copy's items holds the event loop at a time.
constexpr qint64 kSliceMs = 12;

// The destination folders of a compare copy and the items going into each.
struct CopyGroup {
    QString remote;
    QString path;      // as the items carry it
    QString parentKey; // the key of the folder holding this one (null: none)
    QString leaf;      // this folder's name in its parent
    int depth = 0;
    QList<int> indices;
    QList<ClashEntry> entries;
    ClashCheck check;
    QSet<QString> takenFolded; // check.taken, case-folded
};

struct CopyListings {
    QList<CopyGroup> groups;
    QList<int> queue; // the groups of this round still to list
    qsizetype next = 0;
    bool failed = false;
};

// Lists the queued groups one after another while the others' workers do
// the same; stops taking new ones once a listing failed.
QCoro::Task<void> listQueued(std::shared_ptr<CopyListings> state, DestinationLister lister) {
    while (!state->failed && state->next < state->queue.size()) {
        const int g = state->queue.at(state->next++);
        const QString remote = state->groups.at(g).remote;
        const QString listed = getFsPath(remote, state->groups.at(g).path).path;
        ClashCheck check = co_await lister(remote, listed);
        if (!check.ok())
            state->failed = true;
        CopyGroup& group = state->groups[g];
        group.takenFolded = foldedSet(check.taken);
        group.check = std::move(check);
    }
}
} // namespace

QCoro::Task<std::optional<QList<TransferItem>>> guardCompareCopies(QList<TransferItem> items, QString sideLabel,
                                                                   QString sidePath, DestinationLister lister,
                                                                   std::shared_ptr<ClashAsker> asker) {
    auto state = std::make_shared<CopyListings>();
    QList<CopyGroup>& groups = state->groups;
    QHash<QString, int> groupOf;
    // A large copy is sorted into its folders in slices: the window keeps turning.
    QElapsedTimer busy;
    busy.start();
    for (int i = 0; i < items.size(); ++i) {
        if (busy.elapsed() >= kSliceMs) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            busy.restart();
        }
        const TransferItem& item = items.at(i);
        if (!item.item || !item.row) continue;
        const FileComparisonType type = item.row->type;
        if (type != FileComparisonType::copyToRight && type != FileComparisonType::copyToLeft) continue;
        const bool toRight = item.operationType == FileOperationType::copyToRight;
        const FileItemPtr destination = toRight ? item.item->rightItem : item.item->leftItem;
        if (!destination) continue;
        const QString remote = destination->Remote.value_or(QString());
        QString folder = destination->Path;
        while (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
        const QString key = remote + QLatin1Char('\n') + folder;
        auto found = groupOf.constFind(key);
        if (found == groupOf.constEnd()) {
            CopyGroup g;
            g.remote = remote;
            g.path = destination->Path;
            const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
            if (!folder.isEmpty()) {
                g.parentKey = remote + QLatin1Char('\n') + (slash < 0 ? QString() : folder.left(slash));
                g.leaf = folder.mid(slash + 1);
            }
            g.depth = int(folder.count(QLatin1Char('/'))) + (folder.isEmpty() ? 0 : 1);
            found = groupOf.insert(key, int(groups.size()));
            groups.append(std::move(g));
        }
        CopyGroup& g = groups[*found];
        g.indices << i;
        g.entries.append({destination->Name, destination->IsDir});
    }
    if (groups.isEmpty()) co_return std::move(items);
    // Round by round from the shallowest folders: a folder whose parent was
    // listed just now and does not hold it is not there (nothing to list);
    // the others of a round are listed a few at a time.
    QList<int> byDepth(groups.size());
    for (int g = 0; g < groups.size(); ++g) byDepth[g] = g;
    std::stable_sort(byDepth.begin(), byDepth.end(),
                     [&groups](int a, int b) { return groups.at(a).depth < groups.at(b).depth; });
    for (qsizetype from = 0; from < byDepth.size();) {
        const int depth = groups.at(byDepth.at(from)).depth;
        state->queue.clear();
        state->next = 0;
        for (; from < byDepth.size() && groups.at(byDepth.at(from)).depth == depth; ++from) {
            const int g = byDepth.at(from);
            const auto parent = groupOf.constFind(groups.at(g).parentKey);
            if (parent != groupOf.constEnd() && groups.at(*parent).depth < depth &&
                !groups.at(*parent).takenFolded.contains(folded(groups.at(g).leaf)))
                continue; // not there: it holds no names
            state->queue << g;
        }
        std::vector<QCoro::Task<void>> workers;
        for (int w = 0; w < kListingsAtOnce && w < state->queue.size(); ++w)
            workers.push_back(listQueued(state, lister));
        for (QCoro::Task<void>& worker : workers) co_await worker;
        if (state->failed) {
            for (int g : std::as_const(state->queue)) {
                const ClashCheck& check = groups.at(g).check;
                if (check.ok()) continue;
                if (asker) asker->checkFailed(sideLabel, *check.error);
                break;
            }
            co_return std::nullopt;
        }
    }

    // Names below the side's own folder are shown with their folders.
    const auto shown = [&sidePath](const CopyGroup& g, const QString& name) {
        QString folder = g.path;
        QString side = sidePath;
        while (folder.startsWith(QLatin1Char('/'))) folder.remove(0, 1);
        while (side.startsWith(QLatin1Char('/'))) side.remove(0, 1);
        if (folder.startsWith(side)) folder = folder.mid(side.size());
        while (folder.startsWith(QLatin1Char('/'))) folder.remove(0, 1);
        return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
    };
    ClashQuestion question;
    question.folder = sideLabel;
    question.total = int(items.size());
    for (CopyGroup& g : groups) {
        if (g.takenFolded.isEmpty()) continue;
        for (const ClashEntry& entry : std::as_const(g.entries))
            if (g.takenFolded.contains(folded(entry.name))) g.check.clashing << entry.name;
        for (const QString& name : std::as_const(g.check.clashing)) {
            if (question.numberedExample.isEmpty()) {
                QStringList taken = g.check.taken;
                for (const ClashEntry& e : g.entries) taken << e.name;
                bool isDir = false;
                for (const ClashEntry& e : g.entries)
                    if (sameName(e.name, name)) isDir = e.isDir;
                question.numberedExample = numberedName(name, isDir, taken);
            }
            question.clashing << shown(g, name);
        }
    }
    if (question.clashing.isEmpty()) co_return std::move(items);
    if (!asker) co_return std::nullopt;
    const std::optional<ClashChoice> choice = co_await asker->ask(question);
    if (!choice) co_return std::nullopt;
    QSet<int> skipped;
    for (const CopyGroup& g : std::as_const(groups)) {
        if (g.check.clashing.isEmpty()) continue; // every name goes as it is
        const QStringList names = namesFor(g.entries, g.check, *choice);
        for (int k = 0; k < g.indices.size(); ++k) {
            TransferItem& item = items[g.indices.at(k)];
            if (names.at(k).isNull()) {
                skipped.insert(g.indices.at(k));
                continue;
            }
            const bool toRight = item.operationType == FileOperationType::copyToRight;
            const FileItemPtr destination = toRight ? item.item->rightItem : item.item->leftItem;
            destination->Name = names.at(k);
        }
    }
    QList<TransferItem> kept;
    for (int i = 0; i < items.size(); ++i)
        if (!skipped.contains(i)) kept << items.at(i);
    co_return kept;
}

} // namespace nameClash
