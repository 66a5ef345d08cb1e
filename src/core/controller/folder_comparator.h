#pragma once
// Compares two folder trees through rclone, one folder level at a time,
// pairing entries by name and size, and hands the rows over as a stream of
// batches in a depth-first order: the file rows of a level first, then each
// folder row followed by its own subtree.
//
// The base folders are listed one level each (their rows come at once); below
// them, each sub-folder's subtree is asked for in one recursive listing a few
// levels deep, read on a worker thread and handed out level by level as the
// walk reaches it. A subtree that cannot be listed that way is listed level by
// level, so an unlistable folder still gives its one error row.

#include "controller/file_listing.h"
#include "model/compare_item.h"

#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class ListingPrefetcher;

class FolderComparator {
public:
    // Lists one level of a folder (its Remote and Path).
    using Lister = std::function<QCoro::Task<FileListing>(FileItemPtr folder)>;

    // One side's level: its entries in listing order, or why it could not be listed.
    struct CompactListing {
        QList<CompactFileItemPtr> items;
        std::optional<QString> error;
    };

    // The levels of a subtree listed `depth` levels deep: each listed folder's
    // entries keyed by the folder's path relative to the root ("" for the
    // root, "a/b" below it; a folder missing from the map is empty), or why
    // the subtree could not be listed.
    struct SubtreeListing {
        QHash<QString, QList<CompactFileItemPtr>> levels;
        std::optional<QString> error;
        // The entry test has marked every entry already (where they were read).
        bool entriesTested = false;
    };
    using SubtreeLister = std::function<QCoro::Task<SubtreeListing>(QString remote, QString root, int depth)>;
    // How many levels one recursive listing covers.
    static constexpr int kSubtreeDepth = 4;

    // Without a lister, folders are listed through rclone, sub-folders by
    // recursive listings; with one, every folder is listed through it level by
    // level unless a subtree lister is set as well.
    FolderComparator(QString srcRemote = {}, QString srcPath = {}, QString dstRemote = {}, QString dstPath = {},
                     Lister lister = {});
    void setSubtreeLister(SubtreeLister lister);
    // Whether an entry of a side (0 left, 1 right) is left out of the
    // comparison. Every listed entry is tested once and marked (isExcluded),
    // those of recursive listings on a worker thread: the test must be safe to
    // call from several threads at once. Set before compareFolders.
    // A row whose first shown entry (its left one, else its right one) is
    // excluded is left out of the stream and only counted: a pair of the same
    // name as two entries, any other row as one.
    using EntryTest = std::function<bool(const CompactFileItem& entry, int side)>;
    void setEntryTest(EntryTest test) { m_entryTest = std::move(test); }
    // Entries left out so far in this comparison (see setEntryTest).
    qint64 leftOutCount() const { return m_leftOut; }
    // rclone's recursive "operations/list" of `root`, `depth` levels deep,
    // read on a worker thread.
    static QCoro::Task<SubtreeListing> listSubtree(QString remote, QString root, int depth);
    // The same, each entry also tested and marked where the answer is read.
    static QCoro::Task<SubtreeListing> listSubtreeTested(QString remote, QString root, int depth, EntryTest test,
                                                         int side);
    // Reads one recursive listing answer into levels (see SubtreeListing); the
    // entries' ParentPath is the requested root joined with their folder's
    // relative path. Pure: runs on any thread.
    static SubtreeListing readSubtree(const QByteArray& body, const QString& root);
    ~FolderComparator();

    void setRemote(QString srcRemote, QString dstRemote);
    void setFolderPath(QString srcPath, QString dstPath);
    // reset clears the stop flag (and the count of unlistable folders); stop
    // sets it: no further folder is listed and the stream ends at its next check.
    void reset();
    void stop();
    bool isStopped() const { return m_stopped; }

    // How many folder listings may be under way at once (at least 1). Rows
    // keep their order whatever this is.
    void setMaxParallelListings(int n);
    // Folders that could not be listed in this comparison (each one an error row).
    int listingErrorCount() const { return m_listingErrors; }
    // Why a side's chosen folder (the base of the comparison) could not be
    // listed: rclone's reason per side. The comparison then has no rows and
    // failed; nothing when both bases were listed.
    struct BaseFailure {
        std::optional<QString> left;
        std::optional<QString> right;
    };
    const std::optional<BaseFailure>& baseFailure() const { return m_baseFailure; }

    // One folder level of one side; empty when stopped.
    QCoro::Task<CompactListing> fetchFileListResult(QString remote, QString path);
    QCoro::Task<QList<CompactFileItemPtr>> fetchFileList(QString remote, QString path);

    // The rows for two folders and everything below them. A path that is none
    // means the folder does not exist on that side. A folder below the bases
    // that cannot be listed gives one folder row with listingError set (and
    // nothing compared below it) instead of one-sided rows; a base that cannot
    // be listed gives no rows at all and sets baseFailure.
    QCoro::AsyncGenerator<QList<CompareItemPtr>> compareFolders(std::optional<QString> leftPath,
                                                                std::optional<QString> rightPath);

    QString srcRemote;
    QString dstRemote;
    QString srcPath;
    QString dstPath;

    // One level paired: its file rows, and its folders with the child paths
    // to list below each (none where that side lacks the folder).
    struct FolderPair {
        CompactFileItemPtr left;
        CompactFileItemPtr right;
        std::optional<QString> leftChild;
        std::optional<QString> rightChild;
    };
    struct Level {
        QList<CompareItemPtr> fileRows;
        QList<FolderPair> folders;
        // Entries of file rows left out (see leaveOutExcluded).
        qint64 leftOut = 0;
    };
    // With leaveOutExcluded, file rows whose first shown entry is marked
    // excluded are not made, only counted in leftOut.
    static Level pairLevel(const QList<CompactFileItemPtr>& left, const QList<CompactFileItemPtr>& right,
                           const std::optional<QString>& leftPath, const std::optional<QString>& rightPath,
                           const QString& srcBase, const QString& dstBase, bool leaveOutExcluded = false);
    // How many entries a row of these two entries counts for when it is left
    // out: 0 when its first shown entry is not excluded.
    static int leftOutWeight(const CompactFileItemPtr& left, const CompactFileItemPtr& right);

private:
    friend class ListingPrefetcher;
    static QCoro::Task<Level> pairOnWorker(QList<CompactFileItemPtr> left, QList<CompactFileItemPtr> right,
                                           std::optional<QString> leftPath, std::optional<QString> rightPath,
                                           QString srcBase, QString dstBase, bool leaveOutExcluded);
    QCoro::AsyncGenerator<QList<CompareItemPtr>> compareLevel(std::optional<QString> leftPath,
                                                              std::optional<QString> rightPath,
                                                              CompactFileItemPtr leftFolder,
                                                              CompactFileItemPtr rightFolder, bool base = false);

    // Lets go of a level's listings once it is paired. Entries left out by the
    // rules are referenced by nothing else: freeing tens of thousands of them
    // is left to a worker thread, a batch at a time.
    void releaseListings(QList<CompactFileItemPtr>&& left, QList<CompactFileItemPtr>&& right);
    void releaseSpentListings();
    QList<QList<CompactFileItemPtr>> m_spent;
    qsizetype m_spentEntries = 0;

    struct Subtree;
    static QCoro::Task<void> runSubtree(std::shared_ptr<Subtree> subtree, SubtreeLister lister, QString remote,
                                        int side, EntryTest test);
    static void markExcluded(const QList<CompactFileItemPtr>& entries, const EntryTest& test, int side);
    // One level of one side: from a recursive listing that covers the folder,
    // by starting one rooted at it, or listed alone.
    QCoro::Task<CompactListing> levelListing(int side, QString remote, QString path);
    QCoro::Task<CompactListing> fetchSideLevel(int side, QString remote, QString path);

    // The walk gives the event loop a turn at least this often (ms), and pairs
    // levels of at least this many entries on a worker thread.
    static constexpr int kEventLoopEveryMs = 8;
    static constexpr qsizetype kWorkerPairingEntries = 4000;

    Lister m_lister;
    SubtreeLister m_subtreeLister;
    EntryTest m_entryTest;
    // The subtree lister is rclone's own (listSubtree): entries are tested as they are read.
    bool m_ownSubtreeLister = false;
    QElapsedTimer m_sinceEventLoop;
    // Recursive listings of this comparison by side and root.
    QHash<QString, std::shared_ptr<Subtree>> m_subtrees[2];
    std::optional<QString> m_basePaths[2];
    bool m_stopped = false;
    int m_listingErrors = 0;
    std::optional<BaseFailure> m_baseFailure;
    qint64 m_leftOut = 0;
    int m_maxParallel = 16;
    std::shared_ptr<ListingPrefetcher> m_prefetch;
};
