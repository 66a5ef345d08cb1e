#include "util/path_picker.h"

#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>
#include <QQueue>

namespace pathPicker {
namespace {
QQueue<std::optional<QString>>& answers() {
    static QQueue<std::optional<QString>> q;
    return q;
}

QCoro::Task<std::optional<QString>> run(QFileDialog::FileMode mode, QString initialFolder) {
    if (!answers().isEmpty())
        co_return answers().dequeue();
    QPointer<QFileDialog> dlg = new QFileDialog(nullptr, QString(), initialFolder);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setFileMode(mode);
    if (mode == QFileDialog::Directory)
        dlg->setOption(QFileDialog::ShowDirsOnly);
    dlg->open();
    const int result = co_await qCoro(dlg.data(), &QFileDialog::finished);
    if (!dlg || result != QDialog::Accepted || dlg->selectedFiles().isEmpty())
        co_return std::nullopt;
    co_return dlg->selectedFiles().first();
}
} // namespace

QCoro::Task<std::optional<QString>> pickFolder(QString initialFolder) {
    co_return co_await run(QFileDialog::Directory, initialFolder);
}

QCoro::Task<std::optional<QString>> pickFile() { co_return co_await run(QFileDialog::ExistingFile, QString()); }

void setNextAnswer(std::optional<QString> answer) { answers().enqueue(std::move(answer)); }
} // namespace pathPicker
