/*
 * Connects the explorer's menu actions to dialogs and, after the user's answer, to FileOperation.
 * install() registers small handlers that start a coroutine and return at once; the coroutine
 * suspends while its dialog is open or a request is under way, and the interface stays responsive.
 * A tab can be closed during such a wait, so views travel as QPointer and have to be tested again
 * after each co_await before use. Failures that the user should know of end in a snack bar, while
 * cancelling ends a command silently.
 */
#include "view/explorer/explorer_file_commands.h"

#include "controller/api/api_files.h"
#include "controller/file_operation.h"
#include "controller/provider/job_state_log.h"
#include "l10n/app_localizations.h"
#include "model/copy_paste.h"
#include "util/analytics/usage_data_collector.h"
#include "util/log.h"
#include "view/components/busy_indicator.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"
#include "view/components/snack_bar.h"
#include "view/explorer/explorer_hooks.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace explorer_commands {
namespace {
JobStateLogNotifier* ref() { return &JobStateLogNotifier::instance(); }
// The commands that log do so before opening their dialog, so a cancelled one is counted too.
// Paste logs nothing.
void event(const char* name) { UsageDataCollector::instance().logEvent(QString::fromLatin1(name)); }

// Paths of this computer mean nothing to a server elsewhere: say so.
void refuseRemoteServer() {
    showSnackBar(QStringLiteral("Uploads and downloads need an rclone server on this computer."),
                 SnackBarKind::failure);
}

// An empty result means that there is nothing to tell, and the caller then shows no message. The
// switch has no default, so a compiler that checks enum switches can point out a newly added
// reason.
QString renameRefusalText(RenameRefusal r) {
    switch (r) {
    case RenameRefusal::nameExists:
        return QStringLiteral("An item of that name already exists in this folder.");
    case RenameRefusal::nameHasSlash:
        return QStringLiteral("A name cannot contain \"/\".");
    case RenameRefusal::checkFailed:
        return QStringLiteral("The folder could not be checked for that name; nothing was renamed.");
    case RenameRefusal::none:
    case RenameRefusal::emptyName:
    case RenameRefusal::unchangedName:
        break;
    }
    return {};
}
} // namespace

// The three ways to answer lead to one place: Cancel closes the dialog with false, the confirm
// button and the Enter key close it with true, and exec() hands that value back here.
QCoro::Task<std::optional<QString>> askName(QString title, QString hint, QString confirmText) {
    const AppLocalizations& t = AppLocalizations::current();
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("nameField"));
    field->setPlaceholderText(hint);
    auto* cancel = new CustomTextButton(t.cancel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* confirm = new CustomTextButton(confirmText);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    auto* dialog = new CustomDialog(title, field, {cancel, confirm});
    dialog->setObjectName(QStringLiteral("nameDialog"));
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, [dialog] { DialogHost::instance().close(dialog, false); });
    QObject::connect(confirm, &QAbstractButton::clicked, dialog, [dialog] { DialogHost::instance().close(dialog, true); });
    QObject::connect(field, &QLineEdit::returnPressed, dialog, [dialog] { DialogHost::instance().close(dialog, true); });
    QPointer<QLineEdit> text(field);
    // Collects the text as it is typed, so reading the name after exec() does not depend on the
    // field still existing. It lives in the coroutine's frame, which lasts across the wait.
    QString typed;
    QObject::connect(field, &QLineEdit::textChanged, field, [&typed](const QString& s) { typed = s; });
    const QVariant answer = co_await DialogHost::instance().exec(dialog);
    const QString name = typed.trimmed();
    // An answer without a value converts to false and counts as cancelled. Typing "  docs " gives
    // "docs"; three blanks trim to nothing and give no name.
    if (!answer.toBool() || name.isEmpty())
        co_return std::nullopt;
    co_return name;
}

QCoro::Task<void> getPublicLink(QPointer<ExplorerView> view, FileItemPtr item) {
    event("on_get_public_link");
    const AppLocalizations& t = AppLocalizations::current();
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->addWidget(new BusyIndicator(nullptr, 24));
    row->addSpacing(16);
    row->addWidget(CustomDialog::contentLabel(t.loading()));
    auto* loading = new CustomDialog(t.publicLink(), content);
    loading->setObjectName(QStringLiteral("publicLinkLoading"));
    // Tracks the dialog across the request: if it has been destroyed meanwhile, the handle is null
    // and the close is skipped.
    QPointer<QWidget> loadingHandle(loading);
    DialogOptions o;
    // A stray click must not hide the notice while the request is still running.
    o.dismissOnOutsideClick = false;
    DialogHost::instance().show(loading, o);
    const std::optional<QString> link = co_await API::getPublicLink(item->Remote.value_or(QString()), item->Path);
    // Closed whatever became of the tab that asked: nothing else can close it.
    if (loadingHandle)
        DialogHost::instance().close(loadingHandle);
    // No answer and an empty link are treated alike, as there is nothing to copy in either case.
    if (!link || link->isEmpty()) {
        showSnackBar(t.noPublicLinkAvailable());
        co_return;
    }
    QLabel* text = CustomDialog::contentLabel(*link);
    text->setObjectName(QStringLiteral("publicLinkText"));
    QFont f = text->font();
    f.setPixelSize(16);
    text->setFont(f);
    auto* copy = new CustomTextButton(t.copyToClipboard());
    copy->setObjectName(QStringLiteral("copyToClipboardButton"));
    auto* close = new CustomTextButton(t.close());
    close->setObjectName(QStringLiteral("closeButton"));
    auto* dialog = new CustomDialog(t.publicLink(), text, {copy, close});
    dialog->setObjectName(QStringLiteral("publicLinkDialog"));
    // The lambda needs its own copy, because this coroutine has ended, and its link with it, by
    // the time the button is clicked.
    const QString url = *link;
    QObject::connect(copy, &QAbstractButton::clicked, dialog, [dialog, url] {
        QGuiApplication::clipboard()->setText(url);
        showSnackBar(AppLocalizations::current().copiedToClipboard());
        DialogHost::instance().close(dialog);
    });
    QObject::connect(close, &QAbstractButton::clicked, dialog, [dialog] { DialogHost::instance().close(dialog); });
    // Shown without being awaited: the buttons do the remaining work, and nothing here depends on
    // the answer.
    DialogHost::instance().show(dialog);
}

QCoro::Task<void> createDirectory(QPointer<ExplorerView> view, FileItemPtr parent) {
    event("on_create_directory");
    const AppLocalizations& t = AppLocalizations::current();
    const std::optional<QString> name =
        co_await askName(t.createDirectoryUnder(parent->Name), QStringLiteral("Directory Name"), t.create());
    // Cancelling or typing only blanks leaves the name unset, and no request is sent.
    if (name)
        co_await FileOperation::createDirectory(ref(), parent, *name);
}

// The list is put into its loading state before the request. If the rename is sent, the reload
// comes from the job monitor through the folder key that renameFileItem registers; if it is
// refused there is no job, and the list has to be reloaded here.
QCoro::Task<void> rename(QPointer<ExplorerView> view, FileItemPtr item) {
    event("on_rename");
    const AppLocalizations& t = AppLocalizations::current();
    const std::optional<QString> name = co_await askName(
        QStringLiteral("Rename \"") + item->Name + QLatin1Char('"'), QStringLiteral("New Name"), t.rename());
    if (!name)
        co_return;
    // The tab may have been closed while the name was being typed, so the view is tested here and
    // once more after the request.
    if (view && view->list())
        view->list()->setLoading();
    const RenameRefusal refused = co_await FileOperation::renameFileItem(ref(), item, *name);
    if (refused != RenameRefusal::none) {
        // Uses the folder shown at this moment, which may differ from the item's folder if the
        // user has moved on. An unchanged name takes this path as well, only without a message.
        if (view && view->list())
            view->list()->reloadRequired(view->list()->currentFolder()->Path);
        const QString why = renameRefusalText(refused);
        if (!why.isEmpty())
            showSnackBar(why, SnackBarKind::failure);
    }
}

// Nothing is sent until the dialog has been confirmed. The items are held by value, so a change of
// the selection while it is open does not alter what gets deleted.
QCoro::Task<void> deleteItems(QPointer<ExplorerView> view, QList<FileItemPtr> items) {
    event("on_delete");
    const AppLocalizations& t = AppLocalizations::current();
    const int n = int(items.size());
    auto* cancel = new CustomTextButton(t.cancel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* del = new CustomTextButton(t.delete_());
    del->setObjectName(QStringLiteral("deleteButton"));
    auto* dialog = new CustomDialog(t.deleteItems(n), CustomDialog::contentLabel(t.confirmDeleteItems(n)), {cancel, del});
    dialog->setObjectName(QStringLiteral("deleteDialog"));
    // The answers are fixed English words, independent of the translated button labels, because
    // the code below compares them.
    QObject::connect(cancel, &QAbstractButton::clicked, dialog,
                     [dialog] { DialogHost::instance().close(dialog, QStringLiteral("Cancel")); });
    QObject::connect(del, &QAbstractButton::clicked, dialog,
                     [dialog] { DialogHost::instance().close(dialog, QStringLiteral("Delete")); });
    const QVariant answer = co_await DialogHost::instance().exec(dialog);
    appLogDebug(QStringLiteral("onDelete: value=") + (answer.isValid() ? answer.toString() : QStringLiteral("null")));
    // Only the exact word from the delete button goes ahead. A dialog closed without a value
    // yields an empty string and so deletes nothing.
    if (answer.toString() == QLatin1String("Delete"))
        co_await FileOperation::deleteFileItems(ref(), items);
}

// The list and the cut flag are both read before the first wait, so they belong to the same cut or
// copy even if the user makes another one while the jobs are being started.
QCoro::Task<void> paste(FileItemPtr target) {
    const QList<FileItemPtr> items = CutCopyPaste::items();
    if (items.isEmpty())
        co_return;
    if (CutCopyPaste::isCut())
        co_await FileOperation::moveFileItems(ref(), items, target);
    else
        co_await FileOperation::copyFileItems(ref(), items, target);
}

void install() {
    // The provider runs for a view and fills in its commands. Each handler drops the task it gets;
    // a QCoro coroutine that has started runs on to its end without it.
    ExplorerViewHooks::instance().commandProviders.append([](ExplorerView* view, ExplorerCommands& c) {
        QPointer<ExplorerView> v(view);
        c.onGetPublicLink = [v](FileItemPtr item) { getPublicLink(v, item); };
        c.onCreateDirectory = [v](FileItemPtr parent) { createDirectory(v, parent); };
        c.onRename = [v](FileItemPtr item) { rename(v, item); };
        c.onDelete = [v](QList<FileItemPtr> items) { deleteItems(v, items); };
        c.onPaste = [](FileItemPtr target) { paste(target); };
    });
    ExplorerHooks::instance().downloadFiles = [](QList<FileItemPtr> items) {
        // False comes back only when the server runs elsewhere, so a cancelled picker shows no
        // message. DialogHost serves as the context because the hook is tied to no particular tab.
        QCoro::connect(FileOperation::downloadFilesLocalRclone(ref(), items), &DialogHost::instance(), [](bool offered) {
            if (!offered)
                refuseRemoteServer();
        });
    };
    ExplorerHooks::instance().uploadFiles = [](FileItemPtr folder) {
        QCoro::connect(FileOperation::uploadFilesLocalRclone(ref(), folder), &DialogHost::instance(), [](bool offered) {
            if (!offered)
                refuseRemoteServer();
        });
    };
}
} // namespace explorer_commands
