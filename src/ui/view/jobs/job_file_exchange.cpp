#include "view/jobs/job_file_exchange.h"

#include "controller/file_operation.h"
#include "controller/provider/job_state_log.h"
#include "l10n/app_localizations.h"
#include "view/mount_and_sync/browse_remote_folder_dialog.h"
#include "util/log.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace {

JobFileExchange& installed() {
    static JobFileExchange exchange;
    return exchange;
}

// The path the user picked in a file dialog of `mode`; nothing when cancelled.
QCoro::Task<std::optional<QString>> pick(QWidget* context, QString title, QFileDialog::FileMode mode) {
    QPointer<QFileDialog> dialog = new QFileDialog(context, title, QDir::homePath());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(mode);
    if (mode == QFileDialog::Directory)
        dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        co_return std::nullopt;
    co_return dialog->selectedFiles().first();
}

bool copyReplacing(const QString& from, const QString& to) {
    if (QFileInfo::exists(to))
        QFile::remove(to);
    if (QFile::copy(from, to))
        return true;
    appLogError(QStringLiteral("Could not copy %1 to %2").arg(from, to));
    return false;
}

} // namespace

void JobFileExchange::set(JobFileExchange exchange) { installed() = std::move(exchange); }

JobFileExchange JobFileExchange::get() {
    const JobFileExchange& e = installed();
    return e.exportFile && e.importFile ? e : localJobFileExchange();
}

JobFileExchange localJobFileExchange() {
    JobFileExchange e;
    e.exportFile = [](QWidget* context, QString localFile) -> QCoro::Task<JobFileExchange::Outcome> {
        const std::optional<QString> folder =
            co_await pick(context, AppLocalizations::current().selectExportLocation(), QFileDialog::Directory);
        if (!folder)
            co_return JobFileExchange::Outcome::cancelled;
        const bool copied = copyReplacing(localFile, QDir(*folder).filePath(QFileInfo(localFile).fileName()));
        co_return copied ? JobFileExchange::Outcome::done : JobFileExchange::Outcome::failed;
    };
    e.importFile = [](QWidget* context, QString localPath) -> QCoro::Task<JobFileExchange::Outcome> {
        const std::optional<QString> file =
            co_await pick(context, AppLocalizations::current().selectFileToImport(), QFileDialog::ExistingFile);
        if (!file)
            co_return JobFileExchange::Outcome::cancelled;
        co_return copyReplacing(*file, localPath) ? JobFileExchange::Outcome::done : JobFileExchange::Outcome::failed;
    };
    return e;
}

JobFileExchange remoteJobFileExchange(RemoteItemPicker pick) {
    if (!pick) {
        pick = [](QString title, bool selectFile) {
            return BrowseRemoteFolderDialog::browse(QString(), QString(), title, selectFile);
        };
    }
    JobFileExchange e;
    e.exportFile = [pick](QWidget*, QString localFile) -> QCoro::Task<JobFileExchange::Outcome> {
        const QString title = AppLocalizations::current().selectExportLocation();
        const FileItemPtr folder = co_await pick(title, false);
        if (!folder)
            co_return JobFileExchange::Outcome::cancelled;
        const qint64 id =
            co_await FileOperation::copyLocalFileToRemote(&JobStateLogNotifier::instance(), localFile, folder);
        if (id < 0)
            co_return JobFileExchange::Outcome::failed;
        co_return JobFileExchange::Outcome::done;
    };
    e.importFile = [pick](QWidget*, QString localPath) -> QCoro::Task<JobFileExchange::Outcome> {
        const QString title = AppLocalizations::current().selectFileToImport();
        const FileItemPtr file = co_await pick(title, true);
        if (!file)
            co_return JobFileExchange::Outcome::cancelled;
        const qint64 result =
            co_await FileOperation::copyRemoteFileToLocal(&JobStateLogNotifier::instance(), file, localPath);
        if (result < 0)
            co_return JobFileExchange::Outcome::failed;
        co_return JobFileExchange::Outcome::done;
    };
    return e;
}
