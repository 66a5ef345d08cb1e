#pragma once
// Compares two folder trees through rclone, one folder level at a time,
// pairing entries by name and size, and hands the rows over as a stream of
// batches in a depth-first order: the file rows of a level first, then each
// folder row followed by its own subtree.

#include "controller/file_listing.h"
#include "model/compare_item.h"

#include <QCoroAsyncGenerator>
#include <QCoroTask>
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

    FolderComparator(QString srcRemote = {}, QString srcPath = {}, QString dstRemote = {}, QString dstPath = {},
                     Lister lister = {});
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

    // One folder level of one side; empty when stopped.
    QCoro::Task<CompactListing> fetchFileListResult(QString remote, QString path);
    QCoro::Task<QList<CompactFileItemPtr>> fetchFileList(QString remote, QString path);

    // The rows for two folders and everything below them. A path that is none
    // means the folder does not exist on that side. A folder that cannot be
    // listed gives one folder row with listingError set (and nothing compared
    // below it) instead of one-sided rows.
    QCoro::AsyncGenerator<QList<CompareItemPtr>> compareFolders(std::optional<QString> leftPath,
                                                                std::optional<QString> rightPath);

    QString srcRemote;
    QString dstRemote;
    QString srcPath;
    QString dstPath;

private:
    friend class ListingPrefetcher;
    QCoro::AsyncGenerator<QList<CompareItemPtr>> compareLevel(std::optional<QString> leftPath,
                                                              std::optional<QString> rightPath,
                                                              CompactFileItemPtr leftFolder,
                                                              CompactFileItemPtr rightFolder);
    QString relativeName(const QString& path, const QString& base) const;

    Lister m_lister;
    bool m_stopped = false;
    int m_listingErrors = 0;
    int m_maxParallel = 16;
    std::shared_ptr<ListingPrefetcher> m_prefetch;
};
