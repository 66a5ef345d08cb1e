#include "view/mount_and_sync/mount_progress.h"

#include "controller/mount_util.h"

#include <QCoroSignal>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

class MountProgressDialog : public QDialog {
public:
    explicit MountProgressDialog(QWidget* parent) : QDialog(parent) {
        setObjectName(QStringLiteral("mountProgressDialog"));
        setModal(true);
        setWindowFlag(Qt::FramelessWindowHint);
        auto* layout = new QVBoxLayout(this);
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 0);  // indeterminate
        bar->setTextVisible(false);
        layout->addWidget(bar, 0, Qt::AlignCenter);
    }
    void finish() {
        m_done = true;
        accept();
    }

protected:
    // Only the answer closes it.
    void reject() override {
        if (m_done)
            QDialog::reject();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape)
            return;
        QDialog::keyPressEvent(e);
    }

private:
    bool m_done = false;
};

} // namespace

QCoro::Task<bool> mountRemoteShowingProgress(QWidget* parent, Mount mount, JobStateLogNotifier* ref) {
    QPointer<MountProgressDialog> dialog = new MountProgressDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const bool ok = co_await mountRemote(std::move(mount), ref);
    if (dialog)
        dialog->finish();
    co_return ok;
}
