/*
 * Wraps a folder tree in a dialog and turns the user's choice into a path. OK closes the dialog
 * with the current folder's path as its result, while Cancel and the title row's close button pass
 * none. The awaiting caller tells the two apart by whether the result is valid. The initial path
 * is loaded only once the event loop runs again, after construction.
 */
#include "view/mount_and_sync/browse_folder_select_dialog.h"

#include "l10n/app_localizations.h"
#include "util/log.h"
#include "view/components/custom_container_in_dlg.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kBoxSize = 500;
} // namespace

BrowseFolderSelectDialog::BrowseFolderSelectDialog(const QString& remoteName, const QString& initialPath,
                                                   QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("browseFolderSelectDialog"));
    const AppLocalizations& t = AppLocalizations::current();
    appLogDebug(QStringLiteral("BrowseFolderSelectDialog: remoteName = ") + remoteName);
    FolderBrowser::Style style;
    style.indentation = 25;
    style.nameMaxWidth = 350;
    m_browser = new FolderBrowser(remoteName, style);
    m_browser->setAccessibleName(t.selectFolder());
    auto* box = new CustomContainerInDlg(m_browser, kBoxSize, kBoxSize);

    auto* cancel = new CustomTextButton(t.cancel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* ok = new CustomTextButton(t.ok());
    ok->setObjectName(QStringLiteral("okButton"));
    // The title row's handler and the delayed load may run after the dialog is gone, so both test
    // this guarded pointer first.
    QPointer<BrowseFolderSelectDialog> self(this);
    auto* dialog = new CustomDialog(browseTitleRow(CustomDialog::titleLabel(t.selectFolder()),
                                                   [self] { if (self) DialogHost::instance().close(self); }),
                                    box, {cancel, ok});
    connect(cancel, &QAbstractButton::clicked, this, [this] { DialogHost::instance().close(this); });
    connect(ok, &QAbstractButton::clicked, this,
            [this] { DialogHost::instance().close(this, m_browser->currentFolder()->Path); });
    // Return on a folder (or anywhere no control takes it) is OK for the highlighted folder.
    DialogHost::setDefaultButton(ok);
    DialogHost::setCancelButton(cancel); // Escape cancels
    // Goes through the OK button's click, so that activating a folder and pressing OK share one
    // way of closing.
    connect(m_browser, &FolderBrowser::folderActivated, ok, &QAbstractButton::click);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dialog);
    setTabOrder(m_browser->tree(), cancel);
    setTabOrder(cancel, ok);

    // After the first frame: open and select the initial path.
    QTimer::singleShot(0, this, [self, initialPath] {
        if (self)
            self->m_browser->loadPath(initialPath);
    });
}

// The strings are taken by value so that the coroutine keeps its own copies while it is suspended.
QCoro::Task<std::optional<QString>> BrowseFolderSelectDialog::pick(QString remoteName, QString initialPath) {
    DialogOptions options;
    options.dismissOnOutsideClick = false;
    const QVariant result =
        co_await DialogHost::instance().exec(new BrowseFolderSelectDialog(remoteName, initialPath), options);
    // Validity is tested rather than emptiness, because an empty string is a real choice: the root
    // folder.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}
