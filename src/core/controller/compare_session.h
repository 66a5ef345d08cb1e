#pragma once
// One compare window's comparison: its two sides, running and stopping the
// comparator, the exclude rules and size limit, the per-side totals and the
// per-folder change counts, all without widgets. The window draws from it.

#include "controller/folder_comparator.h"
#include "model/compare_item.h"
#include "util/rclone_filter.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class CompareRetrievingNotifier;
class FilterSettingsNotifier;

struct CompareSide {
    std::optional<QString> remote;  // without a trailing ":"
    QString path;                   // empty: the remote's root
    bool operator==(const CompareSide&) const = default;
};

// The display switches of the result list; with none on, every row shows.
struct CompareDisplaySwitches {
    bool copyToRight = false;
    bool copyToLeft = false;
    bool equal = false;
    bool notEqual = false;
    bool error = false;
    bool anyOn() const { return copyToRight || copyToLeft || equal || notEqual || error; }
};

struct CompareTotals {
    qint64 leftFolderCount = 0;
    qint64 leftFileCount = 0;
    qint64 leftTotalSize = 0;
    qint64 rightFolderCount = 0;
    qint64 rightFileCount = 0;
    qint64 rightTotalSize = 0;
    qint64 excludedCount = 0;
    // Files counted so far: both sides' kept files and the excluded ones.
    qint64 comparedCount() const { return leftFileCount + rightFileCount + excludedCount; }
};

// One finished delete to apply: the row and the side that was deleted.
struct FinishedDelete {
    CompareItemPtr row;
    bool isLeftSide = true;
};

// What applying finished deletes did to allItems.
struct DeleteOutcome {
    QList<CompareItemPtr> changed;  // rows that lost one entry and stay
    QList<CompareItemPtr> removed;  // rows left without entries, now gone
};

struct CompareSummary {
    int leftOnly = 0;
    int rightOnly = 0;
    int different = 0;
    int identical = 0;
};

class CompareSession : public QObject {
    Q_OBJECT
public:
    // `lister` lists one folder level (the program's listing service by
    // default); `retrieving` takes the expected totals (the program's counter
    // by default); `filters` gives the stored rules (the program's by default).
    explicit CompareSession(FolderComparator::Lister lister = {}, CompareRetrievingNotifier* retrieving = nullptr,
                            FilterSettingsNotifier* filters = nullptr, QObject* parent = nullptr);
    ~CompareSession() override;

    // The sides preset from the explorer panels: the left from panel 0, the
    // right from panel 1 (panel 0 with one panel; panel 2 with three panels when
    // panel 1 shows nothing); an empty right panel gives the left remote's root.
    static std::pair<CompareSide, CompareSide> initialSides(int panelCount, const QString& remote0,
                                                            const QString& path0, const QString& remote1,
                                                            const QString& path1, const QString& remote2,
                                                            const QString& path2);

    const CompareSide& left() const { return m_left; }
    const CompareSide& right() const { return m_right; }
    void setLeft(CompareSide side) { m_left = std::move(side); }
    void setRight(CompareSide side) { m_right = std::move(side); }
    // The sides the current rows were compared on: actions work on these.
    const CompareSide& comparedLeft() const { return m_comparedLeft; }
    const CompareSide& comparedRight() const { return m_comparedRight; }

    enum class Refusal { none, sameSides, noRemote };
    // Runs one comparison to its end or to Stop. Refused (and nothing listed)
    // when a side has no remote or both sides are the same.
    QCoro::Task<Refusal> startComparison();
    void stopComparison();
    // Forgets the rows of the comparison before (a side was changed): a
    // comparison that runs ends, nothing is listed, cleared() follows.
    void clearResults();
    bool isRetrieving() const { return m_retrieving; }
    bool isComparisonStopped() const { return m_stopped; }
    // Whether a comparison has started since the rows were last forgotten
    // (false before the first, after a refusal and after clearResults).
    bool hasResult() const { return m_hasResult; }

    // Sets the switches for rows still to arrive (a loaded setting: no row changes).
    void setDisplaySwitches(const CompareDisplaySwitches& switches) { m_switches = switches; }
    // Sets the switches and recomputes every row's visibility: each file row
    // by its switches; each folder row is shown exactly when a shown file lies
    // directly in it (rows that could not be listed always show).
    void toggleDisplay(const CompareDisplaySwitches& switches);
    const CompareDisplaySwitches& displaySwitches() const { return m_switches; }
    // Whether a row passes the display switches (folder rows and rows that
    // could not be listed always do).
    bool passesDisplaySwitches(const CompareItem& row) const;

    const QList<CompareItemPtr>& allItems() const { return m_allItems; }
    const CompareTotals& totals() const { return m_totals; }
    // Changed files below each folder row (by position in allItems), in arrival order.
    const std::map<int, qint64>& folderChangeCounts() const { return m_folderChangeCounts; }
    const std::map<int, qint64>& folderChangeSizes() const { return m_folderChangeSizes; }
    // The folders with changes, ascending by value (equal values in arrival
    // order); built when a comparison ends or is stopped, empty while it runs.
    const QList<FolderChange>& sortedCountList() const { return m_sortedCountList; }
    const QList<FolderChange>& sortedSizeList() const { return m_sortedSizeList; }
    void sortFolderList();

    // Applies deletes that finished: a row loses the deleted side's entry (a
    // both-sided row then copies towards the emptied side); a row left without
    // entries is removed, and the folder maps and sorted lists follow the
    // positions that moved. Rows no longer here, and sides a row's type does
    // not delete, change nothing.
    DeleteOutcome applyFinishedDeletes(const QList<FinishedDelete>& deletes);

    // Folders that could not be listed in the latest comparison.
    int listingErrorCount() const { return m_listingErrors; }
    // Why the latest comparison failed: a side's chosen folder could not be
    // listed (rclone's reason per side). Such a comparison has no rows and is
    // never a completed one. Nothing while it runs or when it did not fail.
    const std::optional<FolderComparator::BaseFailure>& failure() const { return m_failure; }
    CompareSummary summary() const;

    // How the expected totals are asked for, one fs text per side
    // ("operations/size" through the rclone client by default).
    void setExpectedTotalsRequester(std::function<void(const QString& fs)> requester) {
        m_totalsRequester = std::move(requester);
    }
    // The fs text whose entries a side expects: a remote's "name:" followed by
    // the path, a local disk's path as it is.
    static QString expectedTotalsFs(const CompareSide& side);

    // How many folder listings a comparison keeps in flight (the comparator's default when unset).
    void setMaxParallelListings(int n) { m_maxParallel = n; }

signals:
    void started();
    // The rows were forgotten (clearResults).
    void cleared();
    // Rows [first, first + count) were appended to allItems.
    void rowsAppended(int first, int count);
    // The comparison ended (walk complete or stopped); not after a refusal.
    void finished(bool stopped);
    void totalsChanged();

private:
    // Resets the rows, totals, folder records and expected totals of the
    // comparison before, and takes the sides as they are now as compared.
    void forgetRows();
    void bookkeep(int position);
    void addChange(qint64 size);
    void requestExpectedTotals();

    FolderComparator::Lister m_lister;
    std::function<void(const QString& fs)> m_totalsRequester;
    std::optional<int> m_maxParallel;
    // Each comparison has a comparator of its own: a stopped one that has not
    // yet taken its next batch can never feed the next comparison.
    std::shared_ptr<FolderComparator> m_comparator;
    CompareRetrievingNotifier* m_expected;
    FilterSettingsNotifier* m_filters;
    CompareSide m_left, m_right, m_comparedLeft, m_comparedRight;
    CompareDisplaySwitches m_switches;
    bool m_retrieving = false;
    bool m_stopped = false;
    bool m_hasResult = false;
    quint64 m_generation = 0;
    QList<CompareItemPtr> m_allItems;
    CompareTotals m_totals;
    std::map<int, qint64> m_folderChangeCounts;
    std::map<int, qint64> m_folderChangeSizes;
    QList<FolderChange> m_sortedCountList;
    QList<FolderChange> m_sortedSizeList;
    int m_lastFolderIndex = 0;
    int m_listingErrors = 0;
    std::optional<FolderComparator::BaseFailure> m_failure;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
