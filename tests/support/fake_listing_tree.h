/*
 * Answers folder listings from a hash filled by add(), through the Lister that lister() returns.
 * That lister captures the tree by pointer and reads folders, failing and delayMs as each call
 * runs, so a test may change them between listings, and the tree must outlive the lister and its
 * unfinished calls.
 */
#pragma once
// Folder trees for comparisons without rclone: each "remote|path" lists the
// entries given, a folder can be made to fail, and listings can be slowed.

#include "controller/folder_comparator.h"

#include <QCoroTimer>
#include <QHash>
#include <QSet>
#include <chrono>

struct FakeEntry {
    QString name;
    bool dir = false;
    qint64 size = 0;
};

struct FakeTree {
    QHash<QString, QList<FakeEntry>> folders;
    QSet<QString> failing;
    int calls = 0;
    int delayMs = 0;
    void add(const QString& remote, const QString& path, QList<FakeEntry> entries) {
        folders.insert(remote + QLatin1Char('|') + path, entries);
    }
    FolderComparator::Lister lister() {
        return [this](FileItemPtr folder) -> QCoro::Task<FileListing> {
            ++calls;
            const QString key = *folder->Remote + QLatin1Char('|') + folder->Path;
            if (delayMs > 0)
                co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
            FileListing out;
            // Checked after the delay. Keys in failing have the form of those in folders, so the
            // root of "work" is "work|".
            if (failing.contains(key)) {
                out.error = QStringLiteral("Failed to load file items: 500");
                co_return out;
            }
            // A folder never added lists as empty, without an error.
            for (const FakeEntry& e : folders.value(key)) {
                auto f = FileItemPtr::create();
                f->Name = e.name;
                f->IsDir = e.dir;
                f->Size = e.dir ? -1 : e.size;
                f->Path = folder->Path.isEmpty() ? e.name : folder->Path + QLatin1Char('/') + e.name;
                f->ID = f->Path;
                f->Remote = folder->Remote;
                out.items.append(f);
            }
            co_return out;
        };
    }
};

