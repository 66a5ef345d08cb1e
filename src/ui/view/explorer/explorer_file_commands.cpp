#include "view/explorer/explorer_file_commands.h"

#include "controller/api/api_files.h"
#include "controller/file_operation.h"
#include "controller/provider/job_state_log.h"
#include "l10n/app_localizations.h"
#include "model/copy_paste.h"
#include "util/analytics/usage_data_collector.h"
#include "util/log.h"
#include "util/path_picker.h"
#include "util/rclone_path.h"
#include "util/text_input_mixin.h"
#include "theme/app_theme.h"
#include "view/components/busy_indicator.h"
#include "view/components/component_util.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"
#include "view/components/snack_bar.h"
#include "view/explorer/explorer_clipboard.h"
#include "view/explorer/explorer_commands.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/name_clash_dialog.h"

#include <QClipboard>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace explorer_commands {
namespace {
JobStateLogNotifier* ref() {
    return &JobStateLogNotifier::instance();
}
void event(const char* name) {
    UsageDataCollector::instance().logEvent(QString::fromLatin1(name));
}

CustomDialog* alertDialog(QWidget* title, QWidget* content, QList<QWidget*> actions, const char* objectName) {
    auto* d = new CustomDialog(title, content, std::move(actions));
    d->setFrame(CustomDialog::Frame::Alert);
    d->setObjectName(QString::fromLatin1(objectName));
    return d;
}

CustomTextButton* actionButton(const QString& text, const char* objectName) {
    auto* b = new CustomTextButton(text);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setAccessibleName(text);
    return b;
}

QString renameRefusalText(RenameRefusal refusal, const QString& name) {
    const AppLocalizations& t = AppLocalizations::current();
    switch (refusal) {
    case RenameRefusal::nameExists:
        return t.renameNameExists(name);
    case RenameRefusal::nameHasSlash:
        return t.renameNameHasSlash();
    case RenameRefusal::checkFailed:
        return t.renameCheckFailed();
    case RenameRefusal::reservedName:
        return t.nameReserved();
    case RenameRefusal::controlCharacters:
        return t.nameHasControlCharacters();
    case RenameRefusal::outerSpaces:
        return t.nameHasOuterSpaces();
    case RenameRefusal::none:
    case RenameRefusal::emptyName:
    case RenameRefusal::unchangedName:
        break;
    }
    return {};
}

// Why a typed name is refused, in the user's language; empty when it may be used.
QString nameRefusalText(NameRefusal refusal) {
    const AppLocalizations& t = AppLocalizations::current();
    switch (refusal) {
    case NameRefusal::empty:
        return t.nameEmpty();
    case NameRefusal::reserved:
        return t.nameReserved();
    case NameRefusal::controlCharacters:
        return t.nameHasControlCharacters();
    case NameRefusal::slash:
        return t.renameNameHasSlash();
    case NameRefusal::outerSpaces:
        return t.nameHasOuterSpaces();
    case NameRefusal::none:
        break;
    }
    return {};
}

void sayWhenRefused(LocalTransferOutcome outcome) {
    if (outcome == LocalTransferOutcome::serverElsewhere)
        showSnackBar(AppLocalizations::current().localServerNeeded(), SnackBarKind::failure);
}

// Whether the list shows `folder` (the same remote and path), so that a job
// that changes it lists it again there.
bool showsFolder(const QPointer<ExplorerListView>& list, const FileItemPtr& folder) {
    const FileItemPtr shown = list ? list->currentFolder() : FileItemPtr();
    return shown && folder && shown->Remote == folder->Remote && shown->Path == folder->Path;
}
} // namespace

QString nameRefusalReason(const QString& name, bool allowSlash) {
    return nameRefusalText(FileOperation::checkName(name, allowSlash));
}

QCoro::Task<std::optional<QString>> askName(QString title, QString hint, QString confirmText,
                                            std::function<QString(const QString&)> refusal) {
    const AppLocalizations& t = AppLocalizations::current();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("nameField"));
    field->setPlaceholderText(hint);
    field->setAccessibleName(hint);
    field->setMinimumWidth(320);
    settingsRow::styleField(field);
    column->addWidget(field);
    // Why the typed name cannot be used, under the field until the text changes.
    QLabel* reason = CustomDialog::contentLabel(QString());
    reason->setObjectName(QStringLiteral("nameRefusal"));
    reason->setWordWrap(false);  // one line: the dialog widens to hold it
    components::setTextColor(reason, AppTheme::current().dark ? QColor(0xFF, 0xB4, 0xAB) : QColor(0xBA, 0x1A, 0x1A));
    reason->hide();
    column->addWidget(reason);
    auto* cancel = actionButton(t.cancel(), "cancelButton");
    auto* confirm = actionButton(confirmText, "confirmButton");
    CustomDialog* dialog =
        alertDialog(CustomDialog::titleLabel(title), content, {cancel, confirm}, "nameDialog");
    QObject::connect(field, &QLineEdit::textEdited, reason, [reason] { reason->hide(); });
    // The text is read as the dialog closes, while the field still exists.
    auto typed = std::make_shared<QString>();
    const auto closeWith = [dialog, field, typed, reason, refusal](bool confirmed) {
        if (confirmed && refusal) {
            const QString why = refusal(field->text());
            if (!why.isEmpty()) {
                reason->setText(why);
                reason->show();
                reason->setAccessibleName(why);
                field->setFocus(Qt::OtherFocusReason);
                // The sizes the dialog's layouts keep are out of date now that the
                // reason shows: drop them, then the dialog layer places the dialog
                // again at its new size.
                for (QWidget* w = reason->parentWidget(); w && w != dialog->parentWidget(); w = w->parentWidget()) {
                    w->updateGeometry();
                    if (QLayout* l = w->layout()) {
                        // activate() goes through the nested layouts too.
                        l->invalidate();
                        l->activate();
                    }
                }
                if (QWidget* layer = dialog->parentWidget()) {
                    QResizeEvent again(layer->size(), layer->size());
                    QCoreApplication::sendEvent(layer, &again);
                }
                return;
            }
        }
        *typed = field->text();
        DialogHost::instance().close(dialog, confirmed);
    };
    // Cancel, Escape and a click outside close without a name; a name typed
    // since the dialog opened goes only once the user says so.
    const QString opened = field->text();
    DialogHost::setUnsavedInputCheck(dialog, [field, opened] { return field->text() != opened; });
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, [dialog] { DialogHost::instance().dismiss(dialog); });
    QObject::connect(confirm, &QAbstractButton::clicked, dialog, [closeWith] { closeWith(true); });
    // Return in the field presses the confirming button, which is outlined as the one Return presses.
    DialogHost::setDefaultButton(confirm);
    // (Not once the dialog has closed: a name typed and confirmed at once
    // leaves the keys where the dialog handed them back.)
    QTimer::singleShot(0, field, [field] {
        if (field->isVisible()) field->setFocus(Qt::PopupFocusReason);
    });
    const QVariant answer = co_await DialogHost::instance().exec(dialog);
    // Exactly what was typed (and accepted): nothing is trimmed.
    const QString name = *typed;
    if (answer.typeId() != QMetaType::Bool || !answer.toBool() || name.trimmed().isEmpty()) co_return std::nullopt;
    co_return name;
}

QCoro::Task<void> getPublicLink(FileItemPtr item) {
    event("on_get_public_link");
    const AppLocalizations& t = AppLocalizations::current();
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(new BusyIndicator(nullptr, 24));
    row->addWidget(CustomDialog::contentLabel(t.loading()), 1);
    QPointer<QWidget> loading =
        alertDialog(CustomDialog::titleLabel(t.publicLink()), content, {}, "publicLinkLoading");
    DialogOptions o;
    o.dismissOnOutsideClick = false;
    DialogHost::instance().show(loading, o);
    // Only named values go into awaited calls (GCC 12 destroys some temporaries there twice).
    const QString remote = item->Remote.value_or(QString());
    const QString path = item->Path;
    const std::optional<QString> link = co_await API::getPublicLink(remote, path);
    // Nothing else can close this dialog: it goes whatever became of the tab that asked.
    if (loading) DialogHost::instance().close(loading);
    if (!link || link->isEmpty()) {
        showSnackBar(AppLocalizations::current().noPublicLinkAvailable());
        co_return;
    }
    const AppLocalizations& tt = AppLocalizations::current();
    QLabel* text = CustomDialog::contentLabel(*link);
    text->setObjectName(QStringLiteral("publicLinkText"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont f = text->font();
    f.setPointSizeF(16);
    text->setFont(f);
    auto* copy = actionButton(tt.copyToClipboard(), "copyToClipboardButton");
    auto* close = actionButton(tt.close(), "closeButton");
    CustomDialog* dialog =
        alertDialog(CustomDialog::titleLabel(tt.publicLink()), text, {copy, close}, "publicLinkDialog");
    const QString url = *link;
    QObject::connect(copy, &QAbstractButton::clicked, dialog, [dialog, url] {
        QGuiApplication::clipboard()->setText(url);
        showSnackBar(AppLocalizations::current().copiedToClipboard());
        DialogHost::instance().close(dialog);
    });
    QObject::connect(close, &QAbstractButton::clicked, dialog,
                     [dialog] { DialogHost::instance().close(dialog); });
    DialogHost::instance().show(dialog);
}

QCoro::Task<void> createDirectory(FileItemPtr parent, QPointer<ExplorerListView> list) {
    event("on_create_directory");
    const AppLocalizations& t = AppLocalizations::current();
    const QString title = t.createDirectoryUnder(parent->Name);
    const QString hint = t.directoryName();
    const QString confirm = t.create();
    // A named function: temporaries in an awaited call's arguments are not safe with GCC 12.
    const std::function<QString(const QString&)> refuseName = [](const QString& typed) {
        return nameRefusalReason(typed, true);
    };
    const std::optional<QString> name = co_await askName(title, hint, confirm, refuseName);
    if (!name) co_return;
    // The keys go to the new folder (the first of a path's folders) once the list shows it.
    if (showsFolder(list, parent))
        list->expectNames({name->split(QLatin1Char('/'), Qt::SkipEmptyParts).value(0)});
    co_await FileOperation::createDirectory(ref(), parent, *name);
}

QCoro::Task<void> rename(QPointer<ExplorerListView> list, FileItemPtr item) {
    event("on_rename");
    const AppLocalizations& t = AppLocalizations::current();
    const QString title = t.renameItem(item->Name);
    const QString hint = t.newName();
    const QString confirm = t.rename();
    // A "/" is refused by the rename itself, with the folder's other names.
    // A named function: temporaries in an awaited call's arguments are not safe with GCC 12.
    const std::function<QString(const QString&)> refuseName = [](const QString& typed) {
        return nameRefusalReason(typed, true);
    };
    const std::optional<QString> name = co_await askName(title, hint, confirm, refuseName);
    if (!name) co_return;
    // Only a list that shows the item's folder waits for the job to reload it
    // (the tree's menu renames folders the list may not show).
    const FileItemPtr shown = list ? list->currentFolder() : FileItemPtr();
    const bool showsItsFolder =
        shown && shown->Remote == item->Remote && shown->Path == getParentPath(item->Path);
    if (showsItsFolder) {
        list->expectNames({*name}); // the keys stay on the renamed item
        // "Loading..." until the job's listing, unless the keys are in the
        // list: its rows then stay (the old name) and keep the keys, and a
        // reader hears the renamed row once, not the keys leaving and coming back.
        QWidget* keys = QApplication::focusWidget();
        if (!keys || (keys != list && !list->isAncestorOf(keys)))
            list->setLoading();
    }
    const RenameRefusal refusal = co_await FileOperation::renameFileItem(ref(), item, *name);
    if (refusal == RenameRefusal::none) co_return;
    // Nothing was sent, so no job will reload the list: end its loading state here.
    if (showsItsFolder && list && list->currentFolder()) list->reloadRequired(list->currentFolder()->Path);
    const QString why = renameRefusalText(refusal, *name);
    if (!why.isEmpty()) showSnackBar(why, SnackBarKind::failure);
}

QCoro::Task<void> deleteItems(QList<FileItemPtr> items) {
    event("on_delete");
    const AppLocalizations& t = AppLocalizations::current();
    const int n = int(items.size());
    auto* cancel = actionButton(t.cancel(), "cancelButton");
    auto* del = actionButton(t.delete_(), "deleteButton");
    // One item is named (the row acted on may not be the one the user looks at); several are counted.
    QString text = t.confirmDeleteItems(n);
    if (n == 1)
        text += QStringLiteral("\n") + items.first()->Name;
    QLabel* message = CustomDialog::contentLabel(text);
    message->setMinimumWidth(360);
    CustomDialog* dialog =
        alertDialog(CustomDialog::titleLabel(t.deleteItems(n)), message, {cancel, del}, "deleteDialog");
    // The results are these fixed texts, whatever the language of the labels.
    QObject::connect(cancel, &QAbstractButton::clicked, dialog,
                     [dialog] { DialogHost::instance().close(dialog, QStringLiteral("Cancel")); });
    QObject::connect(del, &QAbstractButton::clicked, dialog,
                     [dialog] { DialogHost::instance().close(dialog, QStringLiteral("Delete")); });
    const QVariant answer = co_await DialogHost::instance().exec(dialog);
    appLogDebug(QStringLiteral("onDelete: value=") +
                (answer.isValid() ? answer.toString() : QStringLiteral("null")));
    if (answer.toString() == QLatin1String("Delete")) co_await FileOperation::deleteFileItems(ref(), items);
}

bool refuseTransfer(const QList<FileItemPtr>& items, bool move) {
    const AppLocalizations& t = AppLocalizations::current();
    switch (FileOperation::transferRefusal(items, move)) {
    case TransferRefusal::none:
        return false;
    case TransferRefusal::rootMove:
        showSnackBar(t.rootMoveRefused(), SnackBarKind::failure);
        return true;
    case TransferRefusal::localRootCopy:
        showSnackBar(t.localRootCopyRefused(), SnackBarKind::failure);
        return true;
    }
    return true;
}

QCoro::Task<void> paste(FileItemPtr target, std::shared_ptr<ClashAsker> asker,
                        QPointer<ExplorerListView> list) {
    const QList<FileItemPtr> items = CutCopyPaste::items();
    if (items.isEmpty() || !target) co_return;
    // Never into one of the pasted folders itself, nor where the items already are.
    if (explorer_clipboard::refusePaste(items, target)) co_return;
    // A root goes in as a folder named after its remote; it is never moved.
    if (refuseTransfer(items, CutCopyPaste::isCut())) co_return;
    // Into the folder the list shows: the keys go to the pasted item once it is listed.
    if (showsFolder(list, target)) {
        QStringList names;
        for (const FileItemPtr& item : items)
            names << item->Name;
        list->expectNames(names);
    }
    // Names the target holds already are asked about first.
    const bool move = CutCopyPaste::isCut();
    co_await FileOperation::transferAsked(ref(), items, target, move, asker);
}

QCoro::Task<void> downloadFiles(QList<FileItemPtr> items, TransferAskers askers) {
    sayWhenRefused(co_await FileOperation::downloadFilesLocalRclone(ref(), items, askers));
}

QCoro::Task<void> uploadFiles(FileItemPtr folder, TransferAskers askers) {
    sayWhenRefused(co_await FileOperation::uploadFilesLocalRclone(ref(), folder, askers));
}

TransferAskers userAskers() {
    return {nameClashDialog::asker(), pathPicker::filePickers()};
}

void fillCommands(ExplorerCommands& c, std::function<ExplorerListView*()> list, TransferAskers askers) {
    c.onGetPublicLink = [](FileItemPtr item) { getPublicLink(item); };
    c.onCreateDirectory = [list](FileItemPtr parent) {
        createDirectory(parent, list ? QPointer<ExplorerListView>(list()) : nullptr);
    };
    c.onRename = [list](FileItemPtr item) {
        rename(list ? QPointer<ExplorerListView>(list()) : nullptr, item);
    };
    c.onDelete = [](QList<FileItemPtr> items) { deleteItems(items); };
    const std::shared_ptr<ClashAsker> asker = askers.clash;
    c.onPaste = [list, asker](FileItemPtr target) {
        paste(target, asker, list ? QPointer<ExplorerListView>(list()) : nullptr);
    };
    c.onDownload = [askers](QList<FileItemPtr> items) { downloadFiles(std::move(items), askers); };
    c.onUpload = [askers](FileItemPtr folder) { uploadFiles(std::move(folder), askers); };
}
} // namespace explorer_commands
