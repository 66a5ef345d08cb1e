/*
 * Shows a modal, frameless busy window while a mount request is awaited: the coroutine opens it,
 * awaits mountRemote, and then calls finish(), which raises the flag that reject() tests and
 * closes the window.
 */
#include "view/mount_and_sync/mount_progress.h"

#include "controller/mount_util.h"
#include "theme/app_theme.h"
#include "view/components/busy_indicator.h"

#include <QCoroSignal>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace {

class MountProgressDialog : public QDialog {
public:
    explicit MountProgressDialog(QWidget* parent) : QDialog(parent) {
        setObjectName(QStringLiteral("mountProgressDialog"));
        setModal(true);
        setWindowFlag(Qt::FramelessWindowHint);
        // A window of its own: it takes the theme's colours itself.
        setPalette(AppTheme::current().palette());
        setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->addWidget(new BusyIndicator(this), 0, Qt::AlignCenter);
    }
    // The flag goes up before accept(), so a reject() that arrives from here on is passed to
    // QDialog instead of being dropped.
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
    // Null when the window was destroyed during the await, for example with its parent; the result
    // is returned all the same.
    if (dialog)
        dialog->finish();
    co_return ok;
}
