#include "view/explorer/explorer_drag_drop.h"

#include "controller/file_operation.h"
#include "controller/provider/ctrl_cmd_keydown_provider.h"
#include "controller/provider/drag_target_provider.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/settings_controller.h"
#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/date_text.h"
#include "util/drop_rules.h"
#include "util/log.h"
#include "util/filesize_formatter.h"
#include "view/components/current_cell_delegate.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"
#include "view/components/material_icon.h"
#include "view/components/snack_bar.h"
#include "view/explorer/explorer_commands.h"
#include "view/explorer/explorer_common.h"
#include "view/explorer/explorer_file_commands.h"
#include "view/explorer/explorer_list_behaviour.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_tree_behaviour.h"
#include "view/explorer/explorer_tree_view.h"

#include <QCoreApplication>
#include <QLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QCheckBox>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Keeps a word-wrapped label at least as high as its text needs at its width.
// The need is known for sure once the text has been drawn (the font's metrics
// can still change with its first use), so it is checked after each paint.
class TitleHeightKeeper : public QObject {
public:
    explicit TitleHeightKeeper(QLabel* label) : QObject(label), m_label(label) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_label && (event->type() == QEvent::Show || event->type() == QEvent::Paint))
            QMetaObject::invokeMethod(this, &TitleHeightKeeper::fit, Qt::QueuedConnection);
        return false;
    }

private:
    void fit() {
        const int needed = m_label->heightForWidth(m_label->width());
        if (needed <= m_label->height())
            return;
        m_label->setMinimumHeight(needed);
        // The dialog layer places the dialog again at its new size.
        QWidget* dialog = m_label->parentWidget();
        if (QLayout* l = dialog ? dialog->layout() : nullptr) {
            l->invalidate();
            l->activate();
        }
        if (QWidget* layer = dialog ? dialog->parentWidget() : nullptr) {
            QResizeEvent again(layer->size(), layer->size());
            QCoreApplication::sendEvent(layer, &again);
        }
    }

private:
    QLabel* m_label;
};
// The payload of the drag under way (one at a time), named in its mime data.
struct Registry {
    quint64 id = 0;
    QList<FileItemPtr> items;
};
Registry& registry() {
    static Registry r;
    return r;
}

QPointer<DragFeedback>& currentFeedback() {
    static QPointer<DragFeedback> f;
    return f;
}

QPixmap forwardArrow(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double m = size * 0.2;
    p.drawLine(QPointF(m, size / 2.0), QPointF(size - m, size / 2.0));
    p.drawLine(QPointF(size / 2.0 + 1, m), QPointF(size - m, size / 2.0));
    p.drawLine(QPointF(size / 2.0 + 1, size - m), QPointF(size - m, size / 2.0));
    return pm;
}

QString targetText(const FileItemPtr& target) {
    QString text = target->DisplayName.value_or(QString());
    if (text.isEmpty()) text = target->Name;
    if (text.isEmpty()) text = target->Remote.value_or(target->Name);
    return text;
}

// A folder below a remote's root by its shown name, else the last part of its path.
QString folderText(const FileItemPtr& folder) {
    QString text = folder->DisplayName.value_or(QString());
    if (text.isEmpty()) text = folder->Name;
    if (text.isEmpty()) text = folder->Path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
    return text;
}

bool ctrlOf(const QDropEvent* e) {
    return isCtrlKeyDown || (e->modifiers() & Qt::ControlModifier);
}

// Where a drag over `row` of a list aims: the row when it takes the items,
// else the list's own folder.
FileItemPtr listTarget(const QList<FileItemPtr>& items, ExplorerListView* list, const FileItemPtr& row) {
    if (row && checkDropAcceptance(items, row)) return row;
    return list->currentFolder();
}

void followPointer(const QDropEvent* e) {
    if (DragFeedback* f = DragFeedback::current()) {
        f->setControlKeyPressed(ctrlOf(e));
        f->followPointer(QCursor::pos());
    }
}

// `grabOffset`: where the pointer holds the picture, from its top-left corner.
void startDrag(QWidget* source, QList<FileItemPtr> payload, FileItemPtr grabbed, FileItemPtr initialTarget,
               QPoint grabOffset) {
    auto* drag = new QDrag(source);
    drag->setMimeData(explorer_dnd::makeMimeData(payload));
    QPixmap blank(1, 1);
    blank.fill(Qt::transparent);
    drag->setPixmap(blank);
    dragTargetProvider().setTarget(initialTarget);
    QPointer<DragFeedback> feedback = new DragFeedback(grabbed, initialTarget, isCtrlKeyDown, grabOffset);
    feedback->followPointer(QCursor::pos());
    feedback->show();
    // The picture follows the pointer also where no view takes part in the
    // drag (and so sends no drag moves).
    QTimer follow;
    follow.setInterval(16);
    QObject::connect(&follow, &QTimer::timeout, feedback.data(), [feedback] {
        if (feedback) feedback->followPointer(QCursor::pos());
    });
    follow.start();
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    follow.stop();
    delete feedback.data();
}

// The tab's drop runs after the drop event has been answered (and the
// system's drag has ended).
void dropLater(const ExplorerCommands& commands, QList<FileItemPtr> items, FileItemPtr target, bool ctrl) {
    if (!commands.onDrop) return;
    const auto onDrop = commands.onDrop;
    QTimer::singleShot(0, [onDrop, items, target, ctrl] { onDrop(items, target, ctrl, false, false); });
}
} // namespace

namespace explorer_dnd {

std::optional<QList<FileItemPtr>> desktopItems(const QMimeData* data) {
    if (!data || !data->hasUrls()) return std::nullopt;
    QList<FileItemPtr> items;
    QHash<QString, FileItemPtr> parents;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) return std::nullopt;
        // Each entry keeps its own folder and drive, split by this system's path rules.
        const QFileInfo info(url.toLocalFile());
        if (!info.exists()) return std::nullopt; // vanished since the drag began: the drop is abandoned
        const QString parentAbsolute = QDir::fromNativeSeparators(info.absolutePath());
        const QString drive = QDir::fromNativeSeparators(QDir(parentAbsolute).rootPath());
        QString parentPath = parentAbsolute.mid(drive.size());
        while (parentPath.endsWith(QLatin1Char('/')))
            parentPath.chop(1);
        const QString key = drive + QLatin1Char(':') + parentPath;
        FileItemPtr parent = parents.value(key);
        if (!parent) {
            parent = FileItemPtr::create();
            parent->IsDir = true;
            parent->Path = parentPath;
            parent->Size = -1;
            parent->Remote = drive;
            parents.insert(key, parent);
        }
        auto item = FileItemPtr::create();
        item->Name = info.fileName();
        item->Path = FileOperation::joinPath(parentPath, item->Name);
        item->ID = item->Path;
        item->IsDir = info.isDir(); // links followed
        item->Size = item->IsDir ? 0 : info.size();
        item->ModTime =
            item->IsDir
                ? QString()
                : info.lastModified().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        item->Remote = drive;
        item->Parent = parent;
        items << item;
    }
    if (items.isEmpty()) return std::nullopt;
    return items;
}

QMimeData* makeMimeData(const QList<FileItemPtr>& items) {
    Registry& r = registry();
    ++r.id;
    r.items = items;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kMimeType), QByteArray::number(r.id));
    return data;
}

std::optional<QList<FileItemPtr>> itemsOf(const QMimeData* data) {
    if (!data || !data->hasFormat(QString::fromLatin1(kMimeType))) return std::nullopt;
    bool ok = false;
    const quint64 id = data->data(QString::fromLatin1(kMimeType)).toULongLong(&ok);
    if (!ok || id != registry().id || registry().items.isEmpty()) return std::nullopt;
    return registry().items;
}

QCoro::Task<bool> confirmDrop(QList<FileItemPtr> items, FileItemPtr targetFolder, bool copy) {
    const AppLocalizations& t = AppLocalizations::current();
    const AppTheme& theme = AppTheme::current();
    // The folder the items go to; its remote only for the remote's root. A
    // folder reached by typing its path has no parent, but a name of its own.
    const QString name =
        targetFolder->Path.isEmpty() ? targetFolder->Remote.value_or(targetFolder->Name) : folderText(targetFolder);
    const int n = int(items.size());
    const QString title =
        copy ? t.confirmDragAndDropCopyText(n, name) : t.confirmDragAndDropMoveText(n, name);

    auto* model = new QStandardItemModel(0, 4);
    model->setHorizontalHeaderLabels({QString(), t.name(), t.dateModified(), t.size()});
    // The items' icons in a grey that stands out from the dialog in either theme.
    const QColor iconGrey = theme.dark ? QColor(0xBD, 0xBD, 0xBD) : QColor(0x61, 0x61, 0x61);
    for (const FileItemPtr& item : items) {
        auto* icon = new QStandardItem(fileIcon(getDisplayIconData(item->Name, item->IsDir), iconGrey), QString());
        QString modified;
        if (!item->ModTime.isEmpty()) {
            const QDateTime when = QDateTime::fromString(item->ModTime, Qt::ISODateWithMs);
            modified = listDateTimeText(when, QStringLiteral("MM/dd/yyyy HH:mm"));
        }
        const QString size = item->IsDir || item->Size < 0 ? QString() : readableFileSize(item->Size);
        auto* sizeCell = new QStandardItem(size);
        sizeCell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The name the item gets in the target (a remote's root: a folder named after it).
        model->appendRow({icon, new QStandardItem(FileOperation::destinationName(item)), new QStandardItem(modified),
                          sizeCell});
    }
    auto* table = new QTableView;
    table->setTabKeyNavigation(false); // Tab leaves the table; arrows move within
    table->setObjectName(QStringLiteral("dropItemsTable"));
    table->setModel(model);
    model->setParent(table);
    table->setItemDelegate(new CurrentCellDelegate(table));  // the current cell outlined, its text readable
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setIconSize(QSize(24, 24));
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(30);
    table->setShowGrid(false);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    model->horizontalHeaderItem(3)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table->setColumnWidth(0, 40);
    table->setColumnWidth(2, 150);
    table->setColumnWidth(3, 100);
    table->setFixedHeight(table->horizontalHeader()->sizeHint().height() + 10 * 30 + 2);
    // The list is read only: Tab stops on it only when it has more to show
    // than fits (the arrows then scroll it).
    const auto takeTabWhenScrolling = [table] {
        const bool scrolls = table->verticalScrollBar()->maximum() > 0 || table->horizontalScrollBar()->maximum() > 0;
        table->setFocusPolicy(scrolls ? Qt::StrongFocus : Qt::NoFocus);
    };
    takeTabWhenScrolling();
    QObject::connect(table->verticalScrollBar(), &QScrollBar::rangeChanged, table, takeTabWhenScrolling);
    QObject::connect(table->horizontalScrollBar(), &QScrollBar::rangeChanged, table, takeTabWhenScrolling);
    table->setStyleSheet(
        QStringLiteral("QTableView { background: transparent; color: %1; border: none; }"
                       "QHeaderView::section { background: transparent; color: %1; border: none;"
                       " font-weight: bold; padding: 4px; }")
            .arg(theme.onSecondary.name()));

    // "&" in a label would mark a shortcut ("Drag & Drop").
    QString boxText = t.settingsConfirmDragAndDrop();
    boxText.replace(QLatin1Char('&'), QLatin1String("&&"));
    auto* box = new QCheckBox(boxText);
    box->setObjectName(QStringLiteral("confirmDragAndDropBox"));
    box->setChecked(SettingsController::instance().state().confirmDragAndDrop);
    box->setStyleSheet(QStringLiteral("QCheckBox { color: %1; }").arg(theme.onSecondary.name()));
    QObject::connect(box, &QCheckBox::toggled, box, [box](bool on) {
        SettingsController::instance().updateConfirmDragAndDrop(on);
        box->setChecked(SettingsController::instance().state().confirmDragAndDrop);
    });

    auto* content = new QWidget;
    content->setFixedWidth(600);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(10);
    column->addWidget(table);
    column->addWidget(box);

    auto* cancel = new CustomTextButton(t.cancel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* ok = new CustomTextButton(t.ok());
    ok->setObjectName(QStringLiteral("okButton"));
    QLabel* titleLabel = CustomDialog::titleLabel(title);
    titleLabel->setWordWrap(true);
    titleLabel->setMaximumWidth(600);
    // Every line of a long question shows: the height is taken once the label
    // is shown in the window (the layout's own estimate falls short by a few pixels).
    titleLabel->installEventFilter(new TitleHeightKeeper(titleLabel));
    auto* dialog = new CustomDialog(titleLabel, content, {cancel, ok});
    dialog->setFrame(CustomDialog::Frame::Alert);
    dialog->setObjectName(QStringLiteral("confirmDropDialog"));
    QObject::connect(cancel, &QAbstractButton::clicked, dialog,
                     [dialog] { DialogHost::instance().close(dialog, false); });
    QObject::connect(ok, &QAbstractButton::clicked, dialog,
                     [dialog] { DialogHost::instance().close(dialog, true); });
    // Return confirms, as in any question: the keys start on OK, and Return
    // in the list (which takes no Return) presses it too. Escape cancels.
    DialogHost::setDefaultButton(ok);
    DialogHost::setCancelButton(cancel);
    const QPointer<CustomTextButton> start(ok);
    QTimer::singleShot(0, ok, [start] {
        if (start) start->setFocus(Qt::OtherFocusReason);
    });
    const QVariant answer = co_await DialogHost::instance().exec(dialog);
    co_return answer.typeId() == QMetaType::Bool&& answer.toBool();
}

QCoro::Task<void> onDrop(QList<FileItemPtr> items, FileItemPtr target, bool ctrlDown, bool isKeyPaste,
                         bool isCut, std::shared_ptr<ClashAsker> asker) {
    const bool confirm = SettingsController::instance().state().confirmDragAndDrop;
    const FileItemPtr folder = dropTargetFolder(target);
    if (items.isEmpty() || !folder) co_return;
    // Desktop items are not checked while dragged: nothing goes into the folder it
    // already lies in (a folder "moved" there would be removed afterwards) or into itself.
    if (!checkPasteAcceptance(items, folder)) {
        appLogInfo(QStringLiteral("onDrop - nothing to do in ") + folder->Path);
        co_return;
    }
    const bool copy = dropIsCopy(items, folder, ctrlDown, isKeyPaste, isCut);
    // A root goes in as a folder named after its remote, and is never moved.
    if (explorer_commands::refuseTransfer(items, !copy)) co_return;
    if (confirm) {
        const bool confirmed = co_await confirmDrop(items, folder, copy);
        if (!confirmed) co_return;
    }
    JobStateLogNotifier* ref = &JobStateLogNotifier::instance();
    // Names the folder holds already are asked about first.
    const bool move = !copy;
    co_await FileOperation::transferAsked(ref, items, folder, move, asker);
}

void fillCommands(ExplorerCommands& commands, std::shared_ptr<ClashAsker> asker) {
    commands.onDrop = [asker](QList<FileItemPtr> items, FileItemPtr target, bool ctrl, bool isKeyPaste,
                              bool isCut) {
        onDrop(std::move(items), std::move(target), ctrl, isKeyPaste, isCut, asker);
    };
}

void fillBehaviour(ExplorerListBehaviour& list) {
    list.startDrag = [](ExplorerListView* view, FileItemPtr grabbed) {
        const QList<FileItemPtr> selection = view->selectedItems();
        // The list's picture has its top-left corner at the pointer.
        startDrag(view, selection.isEmpty() ? QList<FileItemPtr>{grabbed} : selection, grabbed,
                  view->currentFolder(), QPoint(0, 0));
    };
    list.dragMove = [](ExplorerListView* view, QDragMoveEvent* e, FileItemPtr row) {
        followPointer(e);
        const std::optional<QList<FileItemPtr>> items = itemsOf(e->mimeData());
        if (!items) {
            // Files from the desktop: taken by the selected tab's list only, and
            // only when the server can open this computer's paths.
            if (!e->mimeData()->hasUrls() || !view->isTabSelected()) return false;
            const bool local = serverRunsOnThisComputer();
            view->setDragState(true, local);
            return local;
        }
        const FileItemPtr target = listTarget(*items, view, row);
        const bool accepted = checkDropAcceptance(*items, target);
        view->setDragState(true, accepted);
        dragTargetProvider().setTarget(accepted ? target : FileItemPtr());
        return accepted;
    };
    list.dragLeave = [](ExplorerListView* view) {
        view->setDragState(false, false);
        dragTargetProvider().setTarget({});
    };
    list.drop = [](ExplorerListView* view, QDropEvent* e, FileItemPtr row) {
        view->setDragState(false, false);
        if (!itemsOf(e->mimeData()) && e->mimeData()->hasUrls()) {
            if (!view->isTabSelected()) {
                e->ignore();
                return;
            }
            if (!serverRunsOnThisComputer()) {
                e->ignore();
                showSnackBar(AppLocalizations::current().localServerNeeded(), SnackBarKind::failure);
                return;
            }
            const std::optional<QList<FileItemPtr>> dropped = desktopItems(e->mimeData());
            if (!dropped) {
                e->ignore();
                return;
            }
            e->acceptProposedAction();
            // Ctrl plays no part in desktop drops.
            dropLater(view->commands(), *dropped, view->currentFolder(), false);
            return;
        }
        const std::optional<QList<FileItemPtr>> items = itemsOf(e->mimeData());
        const FileItemPtr target = items ? listTarget(*items, view, row) : FileItemPtr();
        if (!items || !checkDropAcceptance(*items, target)) {
            e->ignore();
            return;
        }
        e->acceptProposedAction();
        dropLater(view->commands(), *items, target, ctrlOf(e));
    };
}

void fillBehaviour(ExplorerTreeBehaviour& tree) {
    tree.startDrag = [](ExplorerTreeView* view, FileItemPtr grabbed, QPoint grabOffset) {
        // The tree's picture is held where the row's name was grabbed.
        startDrag(view, {grabbed}, grabbed, grabbed, grabOffset);
    };
    tree.dragMove = [](ExplorerTreeView* view, QDragMoveEvent* e, FileItemPtr row) {
        followPointer(e);
        const std::optional<QList<FileItemPtr>> items = itemsOf(e->mimeData());
        const bool accepted = items && row && checkDropAcceptance(*items, row);
        view->setDragState(true, accepted);
        dragTargetProvider().setTarget(accepted ? row : FileItemPtr());
        return accepted;
    };
    tree.dragLeave = [](ExplorerTreeView* view) {
        view->setDragState(false, false);
        dragTargetProvider().setTarget({});
    };
    tree.drop = [](ExplorerTreeView* view, QDropEvent* e, FileItemPtr row) {
        view->setDragState(false, false);
        const std::optional<QList<FileItemPtr>> items = itemsOf(e->mimeData());
        if (!items || !row || !checkDropAcceptance(*items, row)) {
            e->ignore();
            return;
        }
        e->acceptProposedAction();
        dropLater(view->commands(), *items, row, ctrlOf(e));
    };
}

} // namespace explorer_dnd

DragFeedback::DragFeedback(FileItemPtr dragged, FileItemPtr initialTarget, bool ctrlDown, QPoint grabOffset)
    // Taking no input, the picture under the pointer is never where the drag
    // would drop (the window system then looks through it). A picture window
    // stays on top: named here, the X11 window is made once with it. Added
    // by the toolkit only, it makes the window anew as it is shown, and the
    // new window took input: the pointer's step that the picture had caught
    // up with was sent to the picture, so the view under it never heard of it
    // and a quick flick dropped nowhere or where the pointer had been before.
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput),
      m_dragged(std::move(dragged)), m_target(std::move(initialTarget)), m_ctrl(ctrlDown), m_grabOffset(grabOffset) {
    setObjectName(QStringLiteral("dragFeedback"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(0);
    m_icon = new QLabel;
    m_icon->setObjectName(QStringLiteral("dragFeedbackIcon"));
    m_action = new QLabel;
    m_folderIcon = new QLabel;
    m_name = new QLabel;
    m_name->setObjectName(QStringLiteral("dragFeedbackName"));
    m_action->setObjectName(QStringLiteral("dragFeedbackAction"));
    QFont f = AppTheme::current().font();
    f.setPixelSize(16);
    for (QLabel* l : {m_action, m_name}) {
        l->setFont(f);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Qt::black);
        l->setPalette(p);
    }
    row->addWidget(m_icon);
    row->addWidget(m_action);
    row->addSpacing(10);
    row->addWidget(m_folderIcon);
    row->addSpacing(10);
    row->addWidget(m_name);
    currentFeedback() = this;
    connect(&dragTargetProvider(), &DragTargetNotifier::changed, this, [this] {
        m_target = dragTargetProvider().state();
        refresh();
    });
    connect(&ctrlKeyDownProvider(), &CtrlKeyDownNotifier::changed, this,
            [this] { setControlKeyPressed(ctrlKeyDownProvider().state()); });
    refresh();
}

void DragFeedback::followPointer(QPoint pointer) {
    const QPoint at = pointer - m_grabOffset;
    if (pos() != at) move(at);
}

DragFeedback* DragFeedback::current() {
    return currentFeedback();
}

void DragFeedback::setControlKeyPressed(bool down) {
    if (down == m_ctrl) return;
    m_ctrl = down;
    refresh();
}

bool DragFeedback::isMove() const {
    const bool sameRemote = m_dragged && m_target && m_dragged->Remote == m_target->Remote;
    return sameRemote != m_ctrl;
}

QString DragFeedback::text() const {
    if (!m_target) return m_action->text();
    return m_action->text() + QLatin1Char(' ') + m_name->text();
}

void DragFeedback::refresh() {
    const AppLocalizations& t = AppLocalizations::current();
    if (!m_target) {
        // A dark red that stands out 3:1 from the dark theme's grey box too.
        m_icon->setPixmap(components::materialPixmap(QStringLiteral("error"), QColor(0x60, 0, 0), 20,
                                                     devicePixelRatioF()));
        m_action->setText(t.cannotDropHere());
        m_folderIcon->hide();
        m_name->hide();
        m_name->clear();
    } else {
        const bool move = isMove();
        m_icon->setPixmap(
            move ? forwardArrow(20)
                 : components::materialPixmap(QStringLiteral("add"), Qt::black, 20, devicePixelRatioF()));
        m_action->setText(move ? t.moveTo() : t.copyTo());
        m_folderIcon->setPixmap(components::materialPixmap(QStringLiteral("folder"), QColor(0xB8, 0x86, 0x0B),
                                                           20, devicePixelRatioF()));
        m_name->setText(targetText(m_target));
        m_folderIcon->show();
        m_name->show();
    }
    m_icon->setContentsMargins(m_target ? 0 : 10, 0, m_target ? 4 : 10, 0);
    adjustSize();
    update();
}

void DragFeedback::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Rounded also where the window system draws no transparency.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void DragFeedback::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppTheme::current().dark;
    p.setPen(Qt::NoPen);
    p.setBrush(dark ? QColor(120, 120, 120, 200) : QColor(220, 220, 220, 200));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}
