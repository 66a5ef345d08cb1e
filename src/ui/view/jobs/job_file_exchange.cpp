/*
 * Builds the two ways of moving a job file out of and into the program: through Qt's file dialogs
 * and QFile, or through a remote item picker and FileOperation. Each way fills the same pair of
 * functions, which ask for a place, copy, and answer with an Outcome. A cancelled choice copies
 * nothing, and an import compares the file's size with the limit before copying.
 */
#include "view/jobs/job_file_exchange.h"

#include "controller/file_operation.h"
#include "controller/job_transfer.h"
#include "controller/provider/job_state_log.h"
#include "l10n/app_localizations.h"
#include "view/mount_and_sync/browse_remote_folder_dialog.h"
#include "util/log.h"
#include "util/path_picker.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace {

// The path the user picked in a file dialog of `mode`; nothing when cancelled.
QCoro::Task<std::optional<QString>> pick(QWidget* context, QString title, QFileDialog::FileMode mode) {
    const QString start = QDir::homePath();
    const std::optional<QStringList> picked = co_await pathPicker::runFileDialog(context, mode, title, start);
    if (!picked)
        co_return std::nullopt;
    // Both modes used here choose a single path, so the first entry is the whole answer.
    co_return picked->first();
}

// QFile::copy refuses to overwrite, so a file already at `to` is removed first. If that removal
// fails, the copy fails too and is logged.
bool copyReplacing(const QString& from, const QString& to) {
    if (QFileInfo::exists(to))
        QFile::remove(to);
    if (QFile::copy(from, to))
        return true;
    appLogError(QStringLiteral("Could not copy %1 to %2").arg(from, to));
    return false;
}

} // namespace

JobFileExchange localJobFileExchange() {
    JobFileExchange e;
    // The lambda is a coroutine and captures nothing: what it needs after the dialog comes in as
    // parameters by value, which live in the coroutine's own frame.
    e.exportFile = [](QWidget* context, QString localFile) -> QCoro::Task<JobFileExchange::Outcome> {
        const std::optional<QString> folder =
            co_await pick(context, AppLocalizations::current().selectExportLocation(), QFileDialog::Directory);
        if (!folder)
            co_return JobFileExchange::Outcome::cancelled;
        // The export keeps its file name: "/tmp/jobs.json" sent to "/home/docs" is written as
        // "/home/docs/jobs.json".
        const bool copied = copyReplacing(localFile, QDir(*folder).filePath(QFileInfo(localFile).fileName()));
        co_return copied ? JobFileExchange::Outcome::done : JobFileExchange::Outcome::failed;
    };
    e.importFile = [](QWidget* context, QString localPath) -> QCoro::Task<JobFileExchange::Outcome> {
        const std::optional<QString> file =
            co_await pick(context, AppLocalizations::current().selectFileToImport(), QFileDialog::ExistingFile);
        if (!file)
            co_return JobFileExchange::Outcome::cancelled;
        // Checked before copyReplacing, so a file that is too large leaves `localPath` untouched.
        // A file of exactly the limit passes.
        if (QFileInfo(*file).size() > jobTransfer::kMaxImportFileBytes)
            co_return JobFileExchange::Outcome::tooLarge;
        co_return copyReplacing(*file, localPath) ? JobFileExchange::Outcome::done : JobFileExchange::Outcome::failed;
    };
    return e;
}

namespace {
// Lets the user choose an item under `title`, then copies with `copy`:
// cancelled when nothing was chosen, failed when the copy answered below 0.
QCoro::Task<JobFileExchange::Outcome> pickAndCopy(RemoteItemPicker pick, QString title, bool selectFile,
                                                  std::function<QCoro::Task<qint64>(FileItemPtr)> copy) {
    // The picker, title and copy function are taken by value because they must outlive this wait.
    const FileItemPtr chosen = co_await pick(title, selectFile);
    if (!chosen)
        co_return JobFileExchange::Outcome::cancelled;
    // A file the listing shows too large for a job file is not copied at all.
    if (selectFile && chosen->Size > jobTransfer::kMaxImportFileBytes)
        co_return JobFileExchange::Outcome::tooLarge;
    const qint64 result = co_await copy(chosen);
    // Zero counts as success. For an export, done means that the copy was started, not that it has
    // finished.
    if (result < 0)
        co_return JobFileExchange::Outcome::failed;
    co_return JobFileExchange::Outcome::done;
}
} // namespace

JobFileExchange remoteJobFileExchange(RemoteItemPicker pick) {
    if (!pick) {
        pick = [](QString title, bool selectFile) {
            return BrowseRemoteFolderDialog::browse(QString(), QString(), title, selectFile);
        };
    }
    JobFileExchange e;
    // Not a coroutine itself: it hands copies of its captures to pickAndCopy, so the running task
    // does not depend on this lambda. The widget is not used.
    e.exportFile = [pick](QWidget*, QString localFile) {
        return pickAndCopy(pick, AppLocalizations::current().selectExportLocation(), false,
                           [localFile](FileItemPtr folder) {
                               return FileOperation::copyLocalFileToRemote(&JobStateLogNotifier::instance(),
                                                                           localFile, folder);
                           });
    };
    e.importFile = [pick](QWidget*, QString localPath) {
        return pickAndCopy(pick, AppLocalizations::current().selectFileToImport(), true,
                           [localPath](FileItemPtr file) {
                               return FileOperation::copyRemoteFileToLocal(&JobStateLogNotifier::instance(), file,
                                                                           localPath);
                           });
    };
    return e;
}
