/*
 * Runs folder comparisons as a coroutine that appends the comparator's batches of rows to one list
 * and keeps side totals and per-folder change records beside it. The folder records are keyed by
 * row position, so removing rows has to move them along. A start resets the old state through
 * forgetRows, then sends each row through bookkeep and passesDisplaySwitches, and sorts the folder
 * records at the end. The coroutine suspends, so the session can be stopped, cleared, restarted or
 * destroyed in between; the generation number and the shared alive flag tell it so when it
 * resumes.
 */
#include "controller/compare_session.h"

#include "controller/api/api_files.h"
#include "controller/file_listing.h"
#include "controller/provider/compare_retrieving_notifier.h"
#include "controller/provider/filter_settings_notifier.h"
#include "util/analytics/usage_data_collector.h"
#include "util/log.h"
#include "util/rclone_path.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QElapsedTimer>
#include <chrono>

namespace {
// Batches that are ready at once are taken one after another without the event
// loop running in between; after this long the loop gets its turn.
constexpr qint64 kMaxBusyMs = 12;
} // namespace

// Null arguments select the program-wide notifiers. Both are kept as bare pointers and not owned,
// so they have to outlive the session.
CompareSession::CompareSession(FolderComparator::Lister lister, CompareRetrievingNotifier* retrieving,
                               FilterSettingsNotifier* filters, QObject* parent)
    : QObject(parent), m_lister(std::move(lister)),
      m_expected(retrieving ? retrieving : &compareRetrievingProvider()),
      m_filters(filters ? filters : &filterSettingsProvider()) {}

CompareSession::~CompareSession() {
    *m_alive = false;
    if (m_comparator)
        m_comparator->stop();
    releaseRowsAside(std::move(m_allItems));
}

void CompareSession::forgetRows() {
    m_totals = CompareTotals();
    m_folderChangeCounts.clear();
    m_folderChangeSizes.clear();
    m_sortedCountList.clear();
    m_sortedSizeList.clear();
    m_lastFolderIndex = 0;
    m_listingErrors = 0;
    m_failure.reset();
    releaseRowsAside(std::move(m_allItems));
    // startComparison sets this again once it has accepted the sides, so a refused start leaves no
    // result.
    m_hasResult = false;
    m_comparedLeft = m_left;
    m_comparedRight = m_right;
    // Has to happen before requestExpectedTotals, whose answers go to the same notifier.
    m_expected->clearValue();
}

std::pair<CompareSide, CompareSide> CompareSession::initialSides(int panelCount, const QString& remote0,
                                                                 const QString& path0, const QString& remote1,
                                                                 const QString& path1, const QString& remote2,
                                                                 const QString& path2) {
    // Counts outside the range take the nearest case: 0 is handled as one panel, 4 as three.
    const int count = std::clamp(panelCount, 1, 3);
    QString rightRemote = count == 1 ? remote0 : remote1;
    QString rightPath = count == 1 ? path0 : path1;
    if (count == 3 && remote1.isEmpty()) {
        rightRemote = remote2;
        rightPath = path2;
    }
    appLogDebug(QStringLiteral("currentTab.remoteName = ") + remote0);
    appLogDebug(QStringLiteral("currentTab.path = ") + path0);
    appLogDebug(QStringLiteral("otherTab.remoteName = ") + rightRemote);
    appLogDebug(QStringLiteral("otherTab.path = ") + rightPath);
    CompareSide left;
    if (!remote0.isEmpty())
        left.remote = deleteColonInString(remote0);
    left.path = path0;
    CompareSide right;
    // Only the remote is borrowed from the left; the path stays the right panel's. When the left
    // has no remote either, both stay unset and startComparison refuses. One panel gives two equal
    // sides, which it refuses too until one is changed.
    right.remote = rightRemote.isEmpty() ? left.remote : std::optional<QString>(deleteColonInString(rightRemote));
    right.path = rightPath;
    return {left, right};
}

bool CompareSession::passesDisplaySwitches(const CompareItem& row) const {
    if (row.listingError || row.isDir || !m_switches.anyOn())
        return true;
    bool shown = false;
    switch (row.type) {
    case FileComparisonType::copyToRight: shown = m_switches.copyToRight; break;
    case FileComparisonType::copyToLeft: shown = m_switches.copyToLeft; break;
    case FileComparisonType::equal: shown = m_switches.equal; break;
    case FileComparisonType::notEqual: shown = m_switches.notEqual; break;
    case FileComparisonType::none: shown = true; break;
    }
    // The error switch adds to the type switches: with only `error` on, a copyToRight row shows
    // when it is marked isError and is hidden otherwise.
    return shown || (row.isError && m_switches.error);
}

QCoro::Task<CompareSession::Refusal> CompareSession::startComparison() {
    // Taken before the first suspension. After one, the session may be gone, and this local copy
    // is what can still be read.
    const auto alive = m_alive;
    // Each start and each clear raises the number, so a run that resumes holding an older one
    // knows it has been replaced.
    const quint64 generation = ++m_generation;
    UsageDataCollector::instance().logEvent(
        QStringLiteral("on_start_comparison"),
        nlohmann::ordered_json{{"source", m_left.remote.value_or(QString()).toStdString()},
                               {"target", m_right.remote.value_or(QString()).toStdString()}});
    m_retrieving = true;
    m_stopped = false;
    if (m_comparator)
        m_comparator->stop();
    // The local pointer keeps the comparator alive for this run even when clearResults or a newer
    // start lets go of m_comparator.
    const auto comparator = std::make_shared<FolderComparator>(m_left.remote.value_or(QString()), m_left.path,
                                                               m_right.remote.value_or(QString()), m_right.path,
                                                               m_lister);
    if (m_maxParallel)
        comparator->setMaxParallelListings(*m_maxParallel);
    m_comparator = comparator;
    // Comes before the sides are checked, so the old rows go even when the start is refused.
    forgetRows();
    emit started();
    emit totalsChanged();

    if (!m_left.remote || !m_right.remote || m_left == m_right) {
        m_retrieving = false;
        emit totalsChanged();
        // Two sides without a remote can be equal as well, hence the extra test: they are reported
        // as noRemote, not sameSides.
        co_return m_left == m_right && m_left.remote ? Refusal::sameSides : Refusal::noRemote;
    }
    m_hasResult = true;
    requestExpectedTotals();

    const CompareExclusions exclusions = compareExclusionsFrom(m_filters->loadFilters());
    // Copied because setLeft and setRight may change the sides while the rules compile.
    const QString leftPath = m_left.path;
    const QString rightPath = m_right.path;
    // Shared, since both the compiling thread and the entry test hold on to it.
    auto filter = std::make_shared<RcloneFilter>();
    if (!exclusions.ruleTexts.isEmpty()) {
        // Compiling the rules takes a few dozen milliseconds: beside the window.
        QFuture<std::optional<QString>> compiling = QtConcurrent::run([filter, texts = exclusions.ruleTexts] {
            QString error;
            return filter->addRules(texts, &error) ? std::nullopt : std::optional<QString>(error);
        });
        const std::optional<QString> error = co_await compiling;
        // The flag is tested first: m_generation is a member and may be read only while the
        // session lives.
        if (!*alive || generation != m_generation)
            co_return Refusal::none; // closed, cleared or started again meanwhile
        // A rule error is only logged and the comparison goes on.
        if (error)
            appLogError(QStringLiteral("Compare filter rule not used: ") + *error);
    }
    if (!exclusions.ruleTexts.isEmpty() || exclusions.sizeLimit) {
        // Each entry is tested where the comparator reads it (recursive
        // listings on its worker threads), against the base of its side; a
        // row is left out when the entry it shows first is. The comparator
        // leaves such rows out and counts them: they are never made.
        const std::shared_ptr<const RcloneFilter> rules =
            filter->rules().isEmpty() ? nullptr : std::shared_ptr<const RcloneFilter>(filter);
        // Indexed by the side number the comparator passes, so the left has to stay first.
        const QString bases[2] = {leftPath, rightPath};
        // Captures copies and no session member, because the test can run on worker threads and
        // outlast the session.
        comparator->setEntryTest([rules, bases, sizeLimit = exclusions.sizeLimit](const CompactFileItem& entry, int side) {
            if (rules && rules->shouldExclude(entry.Path, bases[side], entry.IsDir))
                return true;
            // Only files have a size limit, and the limit itself still passes: with 1000, a file
            // of 1000 bytes stays and one of 1001 is left out. A limit of 0 or less leaves nothing
            // out.
            return !entry.IsDir && sizeLimit && *sizeLimit > 0 && entry.Size > *sizeLimit;
        });
    }

    QElapsedTimer busy;
    busy.start();
    auto gen = comparator->compareFolders(leftPath, rightPath);
    for (auto it = co_await gen.begin(); it != gen.end(); co_await ++it) {
        if (busy.elapsed() >= kMaxBusyMs) {
            // The window can stop, clear or close the session during this pause, so it has to come
            // before the check below.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            busy.restart();
        }
        // Leaves the loop instead of returning, because a stopped run still has to be completed
        // below; a closed or replaced one returns there. The batch in hand is dropped.
        if (!*alive || generation != m_generation || m_stopped)
            break;
        const int first = int(m_allItems.size());
        for (const CompareItemPtr& row : *it) {
            m_allItems.append(row);
            const int position = int(m_allItems.size()) - 1;
            // bookkeep reads the row back by its position, so the row has to be in the list
            // already. Visibility is set before rowsAppended, so receivers see it settled.
            bookkeep(position);
            row->isVisible = passesDisplaySwitches(*row);
        }
        m_totals.excludedCount = comparator->leftOutCount();
        // A batch may add no row; the totals are announced all the same, since the excluded count
        // can have grown.
        if (int(m_allItems.size()) > first)
            emit rowsAppended(first, int(m_allItems.size()) - first);
        emit totalsChanged();
    }
    if (!*alive || generation != m_generation)
        co_return Refusal::none; // a newer comparison owns the window now
    m_listingErrors = comparator->listingErrorCount();
    m_failure = comparator->baseFailure();
    if (m_failure)
        appLogError(QStringLiteral("The comparison failed: a side could not be listed (left: %1; right: %2)")
                        .arg(m_failure->left.value_or(QStringLiteral("listed")),
                             m_failure->right.value_or(QStringLiteral("listed"))));
    m_totals.excludedCount = comparator->leftOutCount();
    m_retrieving = false;
    // Sorted before finished() goes out, so that its receivers find the lists built.
    sortFolderList();
    emit totalsChanged();
    emit finished(m_stopped);
    co_return Refusal::none;
}

// Keeps the rows found so far and leaves the generation alone: the running startComparison then
// still sorts the folder lists and emits finished(true) when it resumes.
void CompareSession::stopComparison() {
    UsageDataCollector::instance().logEvent(QStringLiteral("on_stop_comparison"));
    if (m_comparator)
        m_comparator->stop();
    m_stopped = true;
    m_retrieving = false;
    emit totalsChanged();
}

// Unlike a stop, the raised generation makes a running startComparison return without sorting or
// emitting finished().
void CompareSession::clearResults() {
    ++m_generation; // a comparison still running drops what it finds
    if (m_comparator)
        m_comparator->stop();
    m_comparator.reset();
    m_retrieving = false;
    m_stopped = false;
    forgetRows();
    emit cleared();
    emit totalsChanged();
}

QString CompareSession::expectedTotalsFs(const CompareSide& side) {
    const QString fs = FileListingService::determineFs(side.remote.value_or(QString()));
    QString path = side.path;
    // Avoids a doubled slash: "/" with "/data/a" gives "/data/a", not "//data/a". An fs ending in
    // ":" takes the path unchanged.
    if (fs.endsWith(QLatin1Char('/')))
        while (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
    return fs + path;
}

void CompareSession::requestExpectedTotals() {
    for (const CompareSide* side : {&m_left, &m_right}) {
        const QString fs = expectedTotalsFs(*side);
        // Neither call is awaited, so the walk starts without the expected totals.
        if (m_totalsRequester)
            m_totalsRequester(fs);
        else
            API::getTotalSize(fs, m_expected);
    }
}

// Charges a changed file to the latest folder row, which relies on a folder's files arriving after
// its row and before the next one. With a folder at position 3, changed files of 10 and 20 bytes
// behind it give key 3 a count of 2 and a size of 30.
void CompareSession::addChange(qint64 size) {
    if (m_folderChangeCounts.empty())
        return; // files of the two base folders belong to no folder row
    m_folderChangeCounts[m_lastFolderIndex] += 1;
    m_folderChangeSizes[m_lastFolderIndex] += size;
}

void CompareSession::bookkeep(int position) {
    const CompareItem& row = *m_allItems.at(position);
    const CompactFileItemPtr& l = row.leftItem;
    const CompactFileItemPtr& r = row.rightItem;
    if ((l && l->IsDir) || (r && r->IsDir) || row.isDir) {
        if (l && l->IsDir)
            ++m_totals.leftFolderCount;
        if (r && r->IsDir)
            ++m_totals.rightFolderCount;
        // The zero entry also makes the map non-empty, which is how addChange knows that a folder
        // row has been seen.
        m_folderChangeCounts[position] = 0;
        m_folderChangeSizes[position] = 0;
        m_lastFolderIndex = position;
        return;
    }
    if (l && !r) {
        ++m_totals.leftFileCount;
        m_totals.leftTotalSize += l->Size;
        addChange(l->Size);
    } else if (r && !l) {
        ++m_totals.rightFileCount;
        m_totals.rightTotalSize += r->Size;
        addChange(r->Size);
    } else if (l && r) {
        // A changed pair is charged with its left size alone: 100 bytes left and 120 right add 100
        // to the folder.
        ++m_totals.leftFileCount;
        m_totals.leftTotalSize += l->Size;
        ++m_totals.rightFileCount;
        m_totals.rightTotalSize += r->Size;
        // The row's own verdict decides: names that pair only in their
        // composed form are one file, the same when the sizes are.
        if (row.type != FileComparisonType::equal)
            addChange(l->Size);
    }
}

CompareSummary CompareSession::summary() const {
    CompareSummary s;
    // Hidden rows count too, so the display switches do not alter the summary.
    for (const CompareItemPtr& row : m_allItems) {
        switch (row->type) {
        case FileComparisonType::copyToRight: ++s.leftOnly; break;
        case FileComparisonType::copyToLeft: ++s.rightOnly; break;
        case FileComparisonType::notEqual: ++s.different; break;
        case FileComparisonType::equal: ++s.identical; break;
        case FileComparisonType::none: break;
        }
    }
    return s;
}

namespace {

// The folder a row's entry lies in: its path without the last segment, "/"
// and "." read as the empty text.
QStringView parentFolderOf(QStringView path) {
    // "a/b.txt" gives "a"; "b.txt", "/b.txt" and "./b.txt" all give the empty text, which stands
    // for the base folder. The result is a view into `path` and is valid only as long as that
    // text.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    QStringView parent = path.left(slash);
    while (parent.endsWith(QLatin1Char('/')))
        parent.chop(1);
    return parent == u"." ? QStringView() : parent;
}

// Zero values are dropped, so a folder whose changed files are all empty is in the count list but
// not in the size list. The map runs by position and the sort is stable: {0: 3, 4: 0, 7: 1, 9: 3}
// becomes (7, 1), (0, 3), (9, 3).
QList<FolderChange> sortedChanges(const std::map<int, qint64>& values) {
    QList<FolderChange> list;
    for (const auto& [position, value] : values)
        if (value > 0)
            list.append({position, value});
    std::stable_sort(list.begin(), list.end(),
                     [](const FolderChange& a, const FolderChange& b) { return a.value < b.value; });
    return list;
}

} // namespace

void CompareSession::toggleDisplay(const CompareDisplaySwitches& switches) {
    m_switches = switches;
    QSet<QString> folders;
    // Points into the path of an entry that a row owns; the list does not change during the loop,
    // so it stays valid.
    QStringView lastParent;
    // Needed because an unset view equals the empty parent of a base folder file, which would
    // otherwise be skipped and not added.
    bool haveLast = false;
    for (const CompareItemPtr& row : std::as_const(m_allItems)) {
        if (row->isDir)
            continue;
        row->isVisible = passesDisplaySwitches(*row);
        if (row->isVisible) {
            const CompactFileItemPtr& entry = row->leftItem ? row->leftItem : row->rightItem;
            if (!entry)
                continue;
            // Files of one folder arrive together: each folder is added once.
            const QStringView parent = parentFolderOf(entry->Path);
            if (haveLast && parent == lastParent)
                continue;
            // Only the direct parent goes in: a shown "a/b/c.txt" adds "a/b" but not "a".
            folders.insert(parent.toString());
            lastParent = parent;
            haveLast = true;
        }
    }
    // A second pass, because a folder can be judged only once all the files have been.
    for (const CompareItemPtr& row : std::as_const(m_allItems)) {
        if (!row->isDir)
            continue;
        row->isVisible = row->listingError || (row->leftItem && folders.contains(row->leftItem->Path)) ||
                         (row->rightItem && folders.contains(row->rightItem->Path)) ||
                         (!(row->leftItem && row->rightItem) && folders.contains(QString()));
    }
}

void CompareSession::sortFolderList() {
    m_sortedCountList = sortedChanges(m_folderChangeCounts);
    m_sortedSizeList = sortedChanges(m_folderChangeSizes);
}

DeleteOutcome CompareSession::applyFinishedDeletes(const QList<FinishedDelete>& deletes) {
    DeleteOutcome outcome;
    if (deletes.isEmpty())
        return outcome;
    // Rows are matched by identity, since a delete may finish after another comparison has
    // replaced the list.
    QSet<const CompareItem*> present;
    present.reserve(m_allItems.size());
    for (const CompareItemPtr& row : std::as_const(m_allItems))
        present.insert(row.get());
    QSet<const CompareItem*> emptied;
    for (const FinishedDelete& d : deletes) {
        if (!d.row || !present.contains(d.row.get()))
            continue;
        CompareItem& row = *d.row;
        if (d.isLeftSide) {
            // Repeating a delete changes nothing, as the entry is already gone by then.
            if (!row.leftItem || !(row.type == FileComparisonType::copyToRight || row.type == FileComparisonType::equal ||
                                   row.type == FileComparisonType::notEqual))
                continue;
            row.leftItem.reset();
            // An equal row that loses its left entry has only the right one, so it becomes
            // copyToLeft. With no entry left the type no longer matters, because the row is
            // removed below.
            if (row.rightItem)
                row.type = FileComparisonType::copyToLeft;
        } else {
            if (!row.rightItem || !(row.type == FileComparisonType::copyToLeft || row.type == FileComparisonType::equal ||
                                    row.type == FileComparisonType::notEqual))
                continue;
            row.rightItem.reset();
            if (row.leftItem)
                row.type = FileComparisonType::copyToRight;
        }
        if (!row.leftItem && !row.rightItem)
            emptied.insert(d.row.get());
        else
            outcome.changed.append(d.row);
    }
    // Without a removed row no position moves, so the folder records stand as they are.
    if (emptied.isEmpty())
        return outcome;
    // One pass: rows kept move up, and every position-keyed record follows.
    QList<int> newPosition(m_allItems.size(), -1);
    QList<CompareItemPtr> kept;
    kept.reserve(m_allItems.size() - emptied.size());
    // With rows 1 and 3 of five emptied, newPosition becomes 0, -1, 1, -1, 2; -1 marks a removed
    // row.
    for (qsizetype i = 0; i < m_allItems.size(); ++i) {
        if (emptied.contains(m_allItems.at(i).get())) {
            outcome.removed.append(m_allItems.at(i));
            continue;
        }
        newPosition[i] = int(kept.size());
        kept.append(m_allItems.at(i));
    }
    m_allItems = std::move(kept);
    // Entries of removed folder rows are dropped and the others change only their key: with the
    // positions above, {2: 5, 3: 7} becomes {1: 5}.
    const auto remap = [&](std::map<int, qint64>& values) {
        std::map<int, qint64> moved;
        for (const auto& [position, value] : values)
            if (position < newPosition.size() && newPosition[position] >= 0)
                moved.emplace(newPosition[position], value);
        values = std::move(moved);
    };
    remap(m_folderChangeCounts);
    remap(m_folderChangeSizes);
    // No new sort is needed: the values are unchanged, and kept rows hold their relative order, so
    // ties stay in order too.
    for (QList<FolderChange>* list : {&m_sortedCountList, &m_sortedSizeList}) {
        QList<FolderChange> moved;
        for (const FolderChange& c : std::as_const(*list))
            if (c.position < newPosition.size() && newPosition[c.position] >= 0)
                moved.append({newPosition[c.position], c.value});
        *list = std::move(moved);
    }
    if (m_lastFolderIndex < newPosition.size() && newPosition[m_lastFolderIndex] >= 0)
        m_lastFolderIndex = newPosition[m_lastFolderIndex];
    // No signal is emitted for deletes; the caller learns what changed from this result.
    return outcome;
}
