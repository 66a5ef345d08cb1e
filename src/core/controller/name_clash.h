#pragma once
// Copies and moves never replace what a folder already holds without asking.
// Before a batch goes out, the destination folder is listed through rclone;
// when names of the batch are there already, the user is asked once for the
// whole batch: replace them, skip them, or keep both (the new ones get a
// numbered name, "file1 (1).txt"). A folder that cannot be listed is never
// taken for an empty one: nothing is sent then, and the user is told why.

#include "model/compare_transfer.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// What to do with the items whose names the destination already holds.
enum class ClashChoice { replace, skip, keepBoth };

// What the destination folder holds under the names of a batch.
struct ClashCheck {
    std::optional<QString> error;  // the folder could not be listed: nothing may be sent
    QStringList clashing;          // the batch's names found there, in batch order
    QStringList taken;             // every name in the folder
    bool ok() const { return !error.has_value(); }
};

// One entry of a batch: the name it would get in the destination and whether it is a folder.
struct ClashEntry {
    QString name;
    bool isDir = false;
};

// The question put to the user.
struct ClashQuestion {
    QString folder;         // the destination as the user knows it
    QStringList clashing;   // the names already there
    QString numberedExample;  // what the first of them would be called when both are kept
    int total = 0;          // items in the batch
};

// Asks the user (the composition root gives the dialog to whatever copies;
// tests give scripted answers).
class ClashAsker {
public:
    virtual ~ClashAsker() = default;
    // The choice, or nothing when the user copies nothing after all.
    virtual QCoro::Task<std::optional<ClashChoice>> ask(ClashQuestion question) = 0;
    // Says that the destination could not be checked, and that nothing was sent.
    virtual void checkFailed(QString folder, QString reason) = 0;
};

namespace nameClash {
// Whether two names stand for the same entry: compared without regard to
// case, as many remotes and disks do.
bool sameName(const QString& a, const QString& b);

// The first free numbered variant of `name` among `taken`: "report.txt" gives
// "report (1).txt", "report (1).txt" gives "report (2).txt", a folder or a
// name without an extension ("notes", ".bashrc") gives "notes (1)".
QString numberedName(const QString& name, bool isDir, const QStringList& taken);

// Lists the folder `path` of `remote` (the remote name or a local root such as
// "/") through rclone and finds the entries' names in it. A folder that is not
// there is an error, unless `missingIsEmpty` (a copy that makes the folder).
QCoro::Task<ClashCheck> findClashes(QString remote, QString path, QList<ClashEntry> entries,
                                    bool missingIsEmpty = false);

// The name each entry is sent under for `choice` (a null string: skipped);
// kept names are numbered apart from the folder's names and from each other.
QStringList namesFor(const QList<ClashEntry>& entries, const ClashCheck& check, ClashChoice choice);

// The whole guard: checks the folder, asks when names clash, and gives the
// name each entry is sent under (null: skipped), or nothing when nothing may be
// sent (the user cancelled, or the check failed and the asker said so).
// `folderLabel` names the destination in the question; `asker` asks the user
// (none: nothing that clashes is sent).
QCoro::Task<std::optional<QStringList>> resolve(QString remote, QString path, QList<ClashEntry> entries,
                                                QString folderLabel, std::shared_ptr<ClashAsker> asker);

// The names a copy's destination folder holds, fresh (never from a cache), in
// `taken`: none when the folder is not there (the copy makes it), an error
// when it is there but cannot be listed. `clashing` is left empty.
using DestinationLister = std::function<QCoro::Task<ClashCheck>(QString remote, QString path)>;
// The lister above through rclone.
QCoro::Task<ClashCheck> listDestination(QString remote, QString path);

// The compare window's copies. A row found on both sides is a replacement the
// user chose and goes as it is; a row found on one side only was free on the
// other when compared, so whatever has appeared there since is asked about
// like a paste (the destination items of kept copies get their numbered
// Name). The copies to make, or nothing when nothing may be sent. `sideLabel`
// and `sidePath` name the destination side (names in its subfolders are shown
// with their folders). The destination folders are listed through `lister`,
// a few at a time; a folder its parent's fresh listing does not hold is not
// there and is not listed again. `asker` is asked once for every clash, and
// told when a folder could not be listed (none: clashes send nothing).
QCoro::Task<std::optional<QList<TransferItem>>> guardCompareCopies(QList<TransferItem> items, QString sideLabel,
                                                                   QString sidePath, DestinationLister lister,
                                                                   std::shared_ptr<ClashAsker> asker);
} // namespace nameClash
