#include "view/jobs/job_file_exchange.h"

#include "l10n/app_localizations.h"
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
