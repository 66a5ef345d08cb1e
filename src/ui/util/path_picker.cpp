/*
 * Runs Qt's file dialog as a coroutine and turns its outcome into an optional, where nothing means
 * cancelled. pickFolder and pickFile go through run, which wants one path, while pickFiles keeps
 * the whole list. Both routes take a queued answer first and open a dialog only when the queue is
 * empty. The answers are used in the order setNextAnswer queued them, whichever picker asks.
 */
#include "util/path_picker.h"

#include "controller/file_operation.h"

#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>
#include <QQueue>

namespace pathPicker {

// The strings are taken by value because a coroutine outlives its caller's expression: references
// could dangle once it suspends.
QCoro::Task<std::optional<QStringList>> runFileDialog(QWidget* parent, QFileDialog::FileMode mode, QString title,
                                                      QString initialFolder) {
    // Not deleted on close: the end of the wait is delivered queued to the
    // dialog, and a dialog already deleted would never deliver it (the pick
    // would hang and the user's upload, download or import never happen).
    QPointer<QFileDialog> dlg = new QFileDialog(parent, title, initialFolder);
    dlg->setFileMode(mode);
    if (mode == QFileDialog::Directory) dlg->setOption(QFileDialog::ShowDirsOnly);
    dlg->open();
    const int result = co_await qCoro(dlg.data(), &QFileDialog::finished);
    // The dialog may be destroyed while the wait lasts, for instance along with its parent; the
    // QPointer then reads null and nothing may be read from it.
    if (!dlg) co_return std::nullopt;
    const QStringList files = dlg->selectedFiles();
    dlg->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty()) co_return std::nullopt;
    co_return files;
}

namespace {
// An entry without a value is a queued cancel, which differs from an empty queue, where a real
// dialog opens.
QQueue<std::optional<QString>>& answers() {
    static QQueue<std::optional<QString>> q;
    return q;
}

QCoro::Task<std::optional<QStringList>> runDialog(QFileDialog::FileMode mode, QString title,
                                                  QString initialFolder) {
    const std::optional<QStringList> picked = co_await runFileDialog(nullptr, mode, title, initialFolder);
    co_return picked;
}

QCoro::Task<std::optional<QString>> run(QFileDialog::FileMode mode, QString initialFolder) {
    if (!answers().isEmpty()) co_return answers().dequeue();
    const std::optional<QStringList> picked = co_await runDialog(mode, QString(), initialFolder);
    if (!picked) co_return std::nullopt;
    // The list has a first element here, since runFileDialog turns an empty selection into
    // nothing.
    co_return picked->first();
}

class NativeFilePickers : public FilePickers {
public:
    QCoro::Task<std::optional<QStringList>> pickFiles(QString title, QString startFolder) override {
        // The namespace must be spelled out: the bare name would find this member and call it
        // again without end.
        co_return co_await pathPicker::pickFiles(title, startFolder);
    }
    QCoro::Task<std::optional<QString>> pickFolder(QString startFolder) override {
        co_return co_await pathPicker::pickFolder(startFolder);
    }
};
} // namespace

QCoro::Task<std::optional<QStringList>> pickFiles(QString title, QString initialFolder) {
    if (!answers().isEmpty()) {
        // A queued answer holds the files separated by new lines.
        const std::optional<QString> answer = answers().dequeue();
        if (!answer) co_return std::nullopt;
        // Empty pieces are dropped, so "a\n\nb\n" gives the two paths a and b.
        co_return answer->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    co_return co_await runDialog(QFileDialog::ExistingFiles, title, initialFolder);
}

std::shared_ptr<FilePickers> filePickers() {
    return std::make_shared<NativeFilePickers>();
}

QCoro::Task<std::optional<QString>> pickFolder(QString initialFolder) {
    co_return co_await run(QFileDialog::Directory, initialFolder);
}

QCoro::Task<std::optional<QString>> pickFile() {
    co_return co_await run(QFileDialog::ExistingFile, QString());
}

void setNextAnswer(std::optional<QString> answer) {
    answers().enqueue(std::move(answer));
}
} // namespace pathPicker
