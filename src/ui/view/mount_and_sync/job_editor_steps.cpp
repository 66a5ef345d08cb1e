/*
 * Builds the three pages of the sync job editor (storage, advanced settings and filtering) and the
 * job name field with its refusal line. The pages work on the SyncJobState of the dialog: a widget
 * writes its change there at once, and refresh() copies the state back into the widgets. Copying
 * back either blocks signals or skips equal texts, so that it does not act as a user's edit. The
 * storage page refreshes the whole dialog after a change, since the direction also decides which
 * rows the advanced page shows. The filter tree is an item model laid directly over the state's
 * nodes, so nodes are added and removed through the model, which tells the view.
 */
#include "view/mount_and_sync/job_editor_steps.h"

#include "controller/fetch_remote_list.h"
#include "controller/selected_fs_path.h"
#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/filter_tree.h"
#include "util/ui_texts.h"
#include "view/components/custom_filled_button.h"
#include "view/explorer/explorer_common.h"
#include "view/mount_and_sync/sync_job_dlg.h"
#include "view/mount_and_sync/sync_job_state.h"
#include "view/remote/remote_icon.h"

#include "view/components/accessible_names.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTimer>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

QColor faded(double opacity) { return AppTheme::withOpacity(AppTheme::current().onSurface, opacity); }

QLabel* textLabel(const QString& text, int pixelSize = 13, bool bold = false) {
    auto* l = new QLabel(text);
    // Plain text keeps Qt from reading markup into names and paths: a folder called "<b>x" shows
    // just so.
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

QLabel* greyNote(const QString& text, int pixelSize = 11) {
    QLabel* l = textLabel(text, pixelSize);
    l->setWordWrap(true);
    // HexArgb keeps the alpha part of the faded colour; the default name() would drop it and the
    // note would show at full strength.
    l->setStyleSheet(QStringLiteral("color: %1;").arg(faded(0.85).name(QColor::HexArgb)));
    return l;
}

// Can be called again on the same widget: Qt deletes the effect that setGraphicsEffect replaces,
// and a null effect brings back the normal look.
void fadeIfDisabled(QWidget* w, bool enabled) {
    w->setEnabled(enabled);
    if (enabled) {
        w->setGraphicsEffect(nullptr);
    } else {
        auto* fade = new QGraphicsOpacityEffect(w);
        fade->setOpacity(0.4);
        w->setGraphicsEffect(fade);
    }
}

// A small line icon drawn in one colour: "add", "remove", "filter".
QIcon drawnIcon(const QString& name, const QColor& color, int size = 20) {
    // Drawn at double resolution: size 20 gives a 40 by 40 pixmap, while scale(2, 2) lets the
    // drawing below go on in coordinates from 0 to 20. A name that matches no branch leaves the
    // icon fully transparent.
    QPixmap pm(size * 2, size * 2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(2, 2);
    const qreal s = size;
    if (name == QLatin1String("add")) {
        p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s / 2, s * 0.2), QPointF(s / 2, s * 0.8));
        p.drawLine(QPointF(s * 0.2, s / 2), QPointF(s * 0.8, s / 2));
    } else if (name == QLatin1String("remove")) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
        // White on the circle, or near-black where white would barely show.
        const QColor bar = AppTheme::contrast(Qt::white, color) >= AppTheme::contrast(QColor(0x21, 0x21, 0x21), color)
                               ? QColor(Qt::white)
                               : QColor(0x21, 0x21, 0x21);
        p.setPen(QPen(bar, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.3, s / 2), QPointF(s * 0.7, s / 2));
    } else if (name == QLatin1String("filter")) {
        QPainterPath funnel;
        funnel.moveTo(s * 0.15, s * 0.2);
        funnel.lineTo(s * 0.85, s * 0.2);
        funnel.lineTo(s * 0.58, s * 0.52);
        funnel.lineTo(s * 0.58, s * 0.82);
        funnel.lineTo(s * 0.42, s * 0.74);
        funnel.lineTo(s * 0.42, s * 0.52);
        funnel.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(funnel);
    }
    p.end();
    // Set only after painting: a painter begun on a pixmap with ratio 2 would scale by it too, on
    // top of scale(2, 2). With the ratio the 40 pixels count as 20 again, and stay sharp on dense
    // screens.
    pm.setDevicePixelRatio(2);
    return QIcon(pm);
}

QWidget* iconButtonContent(const QIcon& icon, const QString& text) {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* i = new QLabel;
    i->setPixmap(icon.pixmap(18, 18));
    row->addWidget(i);
    row->addWidget(textLabel(text, 13));
    return w;
}

// A number setting: the title, the field with its two arrows, the note below.
QWidget* numberSetting(const QString& title, const QString& note, QLineEdit* field, std::function<void(int)> arrow) {
    // The caller creates `field` and keeps its pointer; the layout makes it a child of the
    // returned widget, which then owns it. The arrows know nothing of the field: they only hand +1
    // or -1 to `arrow`, which changes the state and refreshes.
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 4, 0, 4);
    col->setSpacing(2);
    auto* row = new QHBoxLayout;
    QLabel* t = textLabel(title, 13);
    t->setWordWrap(true);
    row->addWidget(t, 1);
    field->setFixedWidth(60);
    field->setInputMethodHints(Qt::ImhPreferNumbers);
    field->setAccessibleName(title);
    row->addWidget(field);
    auto* arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    for (const auto& [icon, delta, name] : {std::tuple{FileIcon::arrowUpward, 1, "up"},
                                            std::tuple{FileIcon::arrowDownward, -1, "down"}}) {
        auto* b = new QToolButton;
        b->setObjectName(QStringLiteral("%1Arrow").arg(QLatin1String(name)));
        // Named by what it does to which setting ("Increase Transfers"), not "up".
        const AppLocalizations& l = AppLocalizations::current();
        const QString action = delta > 0 ? l.increaseValue(title) : l.decreaseValue(title);
        b->setAccessibleName(action);
        b->setToolTip(action);
        b->setIcon(fileIcon(icon, AppTheme::current().onSurface));
        b->setIconSize(QSize(12, 12));
        b->setFixedSize(18, 14);
        b->setAutoRaise(true);
        // `delta = delta` copies the structured binding into a variable of the lambda's own, as
        // C++17 does not let a lambda capture a binding by name.
        QObject::connect(b, &QToolButton::clicked, w, [arrow, delta = delta] { arrow(delta); });
        arrows->addWidget(b);
    }
    row->addLayout(arrows);
    col->addLayout(row);
    col->addWidget(greyNote(note));
    return w;
}

QWidget* checkSetting(const QString& title, const QString& note, QCheckBox* box) {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 4, 0, 4);
    col->setSpacing(2);
    auto* row = new QHBoxLayout;
    QLabel* t = textLabel(title, 13);
    row->addWidget(t, 1);
    // The box carries no text of its own, the title being a separate label, so a screen reader
    // needs the name set here.
    box->setAccessibleName(title);
    row->addWidget(box);
    col->addLayout(row);
    col->addWidget(greyNote(note));
    return w;
}

QLabel* sectionTitle(const QString& text) { return textLabel(text + u':', 14, true); }

} // namespace

// ---- step 1: storage ----

QLineEdit* makeJobNameField(SyncJobState& state) {
    // The field writes each edit straight into `state`, by reference, so the state has to outlive
    // the field.
    const AppLocalizations& l = AppLocalizations::current();
    auto* field = new QLineEdit(state.jobName);
    field->setObjectName(QStringLiteral("jobNameField"));
    field->setAccessibleName(l.jobName());
    field->setPlaceholderText(l.jobNameAllowedCharacters());
    QObject::connect(field, &QLineEdit::textChanged, field, [&state](const QString& text) { state.jobName = text; });
    return field;
}

QLabel* makeJobNameRefusalLine(QLineEdit* field, const SyncJobState& state) {
    QLabel* line = textLabel(QString(), 12);
    line->setObjectName(QStringLiteral("jobNameRefusal"));
    line->setWordWrap(true);
    const QColor red = AppTheme::current().dark ? QColor(0xFF, 0xB4, 0xAB) : QColor(0xBA, 0x1A, 0x1A);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(red.name()));
    // The verdict is asked of the state, not worked out from `text`. Qt calls slots in the order
    // they were connected, so the field has to come from makeJobNameField first: its handler then
    // stores the new name before this one asks about it.
    const auto show = [line, field, &state](const QString& text) {
        // An empty field is said on saving; while typing only what is there is judged.
        const QString why = text.isEmpty() ? QString() : state.jobNameRefusalOnSave();
        line->setText(why);
        line->setAccessibleName(why);
        // The reason is also put on the field, so that a screen reader can give it while the focus
        // stays in the field.
        field->setAccessibleDescription(why);
        line->setVisible(!why.isEmpty());
    };
    QObject::connect(field, &QLineEdit::textChanged, line, show);
    // textChanged has not fired for the text the field was created with, so the first verdict is
    // shown by hand.
    show(field->text());
    return line;
}

StorageStep::StorageStep(SyncJobDlg& dlg, QWidget* parent)
    : JobEditorStep(parent), m_dlg(dlg), m_state(dlg.state()) {
    setObjectName(QStringLiteral("storageStep"));
    const AppLocalizations& l = AppLocalizations::current();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 8, 16, 16);
    col->setSpacing(10);

    // A standalone dialog gets no name field on this page, which is why refresh() tests m_name
    // before using it.
    if (m_state.dlgType != SyncJobDlgType::standalone) {
        QLabel* nameTitle = textLabel(QStringLiteral("* ") + l.jobName() + QStringLiteral(" :"), 13, true);
        nameTitle->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::current().onSurface.name()));
        col->addWidget(nameTitle);
        m_name = makeJobNameField(m_state);
        col->addWidget(m_name);
        col->addWidget(makeJobNameRefusalLine(m_name, m_state));
        col->addWidget(greyNote(l.jobNameAllowedCharacters()));
    }

    // This layout holds nothing but location rows, and their positions count: 0 is the source, 1
    // the destination, and 2 onwards the additional destinations. refresh() empties and refills
    // it, while destinationRows() and select() rely on the numbering.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(6);
    col->addLayout(m_rows);

    // A lasting place for the Add Destination button, which refresh() deletes and makes again. The
    // stretch behind it keeps the button at the left.
    m_addSlot = new QWidget;
    auto* addRow = new QHBoxLayout(m_addSlot);
    addRow->setContentsMargins(0, 0, 0, 0);
    addRow->addStretch();
    col->addWidget(m_addSlot);

    auto* dirRow = new QHBoxLayout;
    dirRow->addWidget(textLabel(l.syncDirection() + u':', 13, true), 0, Qt::AlignTop);
    m_oneWay = new QRadioButton(l.modifyingDestinationOnly());
    m_oneWay->setObjectName(QStringLiteral("oneWayChoice"));
    m_bidirection = new QRadioButton(l.bidirection());
    m_bidirection->setObjectName(QStringLiteral("bidirectionChoice"));
    auto* group = new QButtonGroup(this);
    // The ids are the very values of config.syncDirection, 0 for one way and 1 for both ways, so
    // the clicked id goes to the state as it is.
    group->addButton(m_oneWay, 0);
    group->addButton(m_bidirection, 1);
    // idClicked comes from a user's click and not from setChecked, so the refresh called in here
    // cannot set it off again.
    connect(group, &QButtonGroup::idClicked, this, [this](int id) {
        m_state.setSyncDirection(id);
        m_dlg.refresh(); // the notice, Add Destination and step 2's bisync rows follow
    });
    // The two choices one under the other: side by side they are wider than
    // the step in some languages ("Modification de la destination
    // uniquement", "Bidirectionnel") and would push the rows above (their
    // Select buttons) out of sight.
    auto* choices = new QVBoxLayout;
    choices->setSpacing(4);
    choices->addWidget(m_oneWay, 0, Qt::AlignLeft);
    choices->addWidget(m_bidirection, 0, Qt::AlignLeft);
    dirRow->addLayout(choices);
    dirRow->addStretch();
    col->addLayout(dirRow);

    m_createEmptyDir = new QCheckBox(l.createEmptyDir());
    m_createEmptyDir->setObjectName(QStringLiteral("createEmptyDirBox"));
    // Unlike idClicked above, toggled also fires when code sets the box, so refresh() has to block
    // it.
    connect(m_createEmptyDir, &QCheckBox::toggled, this, [this](bool on) { m_state.config.createEmptyDir = on; });
    col->addWidget(m_createEmptyDir);

    m_notice = textLabel(QString(), 12);
    m_notice->setObjectName(QStringLiteral("directionNotice"));
    m_notice->setWordWrap(true);
    col->addWidget(m_notice);
    col->addStretch();
    // Comes last because refresh() uses the widgets made above, and it also creates the location
    // rows and the add button for the first time.
    refresh();
}

QList<QWidget*> StorageStep::destinationRows() const {
    QList<QWidget*> rows;
    // Skips positions 0 and 1, the source and the first destination, so only the additional
    // destinations are returned.
    for (int i = 2; i < m_rows->count(); ++i)
        rows << m_rows->itemAt(i)->widget();
    return rows;
}

// `row` is kSourceRow, kDestinationRow or an index into the additional destinations. The row is a
// snapshot of the state: nothing in it updates later, so a changed location shows only once
// refresh() builds the row again.
QWidget* StorageStep::remoteRow(const QString& label, int row) {
    const AppLocalizations& l = AppLocalizations::current();
    const auto [remote, path] = m_state.rowLocation(row);
    auto* w = new QWidget;
    w->setObjectName(row == SyncJobState::kSourceRow        ? QStringLiteral("sourceRow")
                     : row == SyncJobState::kDestinationRow ? QStringLiteral("destinationRow")
                                                            : QStringLiteral("extraDestinationRow"));
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    QLabel* lab = textLabel(label.isEmpty() ? QString() : label + u':', 13, true);
    // The fixed width keeps icons and paths of all rows in line, also in additional rows, whose
    // label is empty.
    lab->setFixedWidth(100);
    h->addWidget(lab);
    auto* icon = new QLabel;
    const RemoteItemPtr item = remote.isEmpty() ? RemoteItemPtr() : FetchRemoteList::instance().getRemoteItem(remote);
    QImage img = item ? remoteIconImage(*item, 20, devicePixelRatioF()) : QImage();
    // The local icon stands in for three cases: a location without a remote, a remote name the
    // list does not know, and a remote whose icon image comes back null.
    if (img.isNull())
        img = localIconImage(20, devicePixelRatioF());
    icon->setPixmap(QPixmap::fromImage(img));
    icon->setFixedSize(22, 22);
    h->addWidget(icon);
    // The path is cut to 330 pixels once, when the row is built, and ends in "…" if it is longer;
    // the tooltip keeps it whole.
    auto* where = new QLabel;
    where->setObjectName(QStringLiteral("remotePath"));
    // Local folders as the user knows them ("/home/ann/docs", "C:/Users"), remotes as "remote:path".
    const QString full = locationText(remote, path);
    where->setToolTip(full);
    where->setTextFormat(Qt::PlainText);
    where->setMinimumWidth(80);
    where->setText(where->fontMetrics().elidedText(full, Qt::ElideRight, 330));
    h->addWidget(where, 1);
    const QIcon folder = fileIcon(FileIcon::folder, QColor(0xF5, 0x7F, 0x17));
    // Without a folder picker the button gets an empty callback and is disabled and faded, but it
    // stays in view.
    const bool canPick = bool(m_dlg.actions().pickFolder);
    auto* sel = new CustomFilledButton(canPick ? std::function<void()>([this, row] { select(row); })
                                               : std::function<void()>(),
                                       iconButtonContent(folder, l.select()));
    sel->setObjectName(QStringLiteral("selectButton"));
    sel->setAccessibleName(label.isEmpty() ? l.select() : l.selectNamed(label));
    sel->setMinimumHeight(32);
    fadeIfDisabled(sel, canPick);
    h->addWidget(sel);
    // Additional destinations have indexes from 0 up and get a Remove button; the source and the
    // first destination can be changed but not taken away.
    if (row >= 0) {
        auto* rm = new CustomFilledButton(
            [this, row] {
                // The captured index is good for one layout of the list only: with 0, 1 and 2
                // present, removing 1 turns the old 2 into 1. Building all rows anew gives each
                // button its right index again.
                m_state.removeDestination(row);
                m_dlg.refresh();
            },
            iconButtonContent(drawnIcon(QStringLiteral("remove"), AppTheme::current().error), l.remove()));
        rm->setObjectName(QStringLiteral("removeButton"));
        rm->setAccessibleName(l.remove());
        rm->setMinimumHeight(32);
        h->addWidget(rm);
    }
    return w;
}

void StorageStep::refresh() {
    const AppLocalizations& l = AppLocalizations::current();
    // Setting an equal text again would throw the cursor to the end of the field while the user is
    // typing in the middle of the name.
    if (m_name && m_name->text() != m_state.jobName)
        m_name->setText(m_state.jobName);
    // takeAt passes the layout item to the caller. Deleting the item does not delete its widget,
    // so both are deleted, the widget first because it is reached through the item.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_rows->addWidget(remoteRow(l.source(), SyncJobState::kSourceRow));
    m_rows->addWidget(remoteRow(l.destination(), SyncJobState::kDestinationRow));
    for (int i = 0; i < m_state.additionalDestinations.size(); ++i)
        m_rows->addWidget(remoteRow(QString(), i));

    delete m_addDestination;
    // Two conditions have to hold: the state accepts a further destination, and there is a picker
    // to choose it with. Both can differ from one refresh to the next, so the button is made again
    // with a matching callback and look.
    const bool canAdd = m_state.canAddDestination() && bool(m_dlg.actions().pickFolder);
    m_addDestination = new CustomFilledButton(canAdd ? std::function<void()>([this] { addDestination(); })
                                                     : std::function<void()>(),
                                              iconButtonContent(drawnIcon(QStringLiteral("add"), AppTheme::current().onSurface),
                                                                l.addDestination()));
    m_addDestination->setObjectName(QStringLiteral("addDestinationButton"));
    m_addDestination->setAccessibleName(l.addDestination());
    m_addDestination->setMinimumHeight(32);
    fadeIfDisabled(m_addDestination, canAdd);
    // Position 0 puts the button before the stretch that the constructor added.
    static_cast<QHBoxLayout*>(m_addSlot->layout())->insertWidget(0, m_addDestination);

    {
        // Blocks the signals for this block only. Otherwise setChecked on the empty folder box
        // would fire toggled and write back to the state what was just read from it.
        const QSignalBlocker b1(m_oneWay), b2(m_bidirection), b3(m_createEmptyDir);
        m_oneWay->setChecked(m_state.config.syncDirection == 0);
        m_bidirection->setChecked(m_state.config.syncDirection == 1);
        // The choice can be barred while the state does not allow it; the button then stays
        // visible but cannot be clicked.
        m_bidirection->setEnabled(m_state.canChooseBidirection());
        m_createEmptyDir->setChecked(m_state.config.createEmptyDir);
    }
    m_notice->setText(m_state.config.syncDirection == 1 ? l.noticeBisync() : l.noticeSync());
    m_notice->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::current().error.name()));
}

namespace {
// A control just put in a shown layout shows on the next turn of the event
// loop; the focus goes to it then.
void focusWhenShown(QWidget* w) {
    // A null widget is let through because the callers pass findChild results. With `w` as the
    // timer's context the call is dropped if the widget is deleted before the event loop turns.
    if (w)
        QTimer::singleShot(0, w, [w] { w->setFocus(Qt::OtherFocusReason); });
}
} // namespace

QCoro::Task<void> StorageStep::select(int row) {
    const auto [remote, path] = m_state.rowLocation(row);
    // The picker is copied into the coroutine, so it stays valid through the wait whatever becomes
    // of the dialog that supplied it.
    const JobEditorFolderPicker picker = m_dlg.actions().pickFolder;
    if (!picker)
        co_return;
    // The user may take any time in the picker. `self` turns null if this step is destroyed
    // meanwhile, and then no member may be touched, the state reference included.
    QPointer<StorageStep> self(this);
    const FileItemPtr folder = co_await picker(remote, path);
    if (!self)
        co_return; // the editor closed meanwhile
    m_state.applySelectedFolder(row, folder);
    m_dlg.refresh();
    // The rows were made anew: the keyboard goes on from the row's new Select button.
    const int at = row == SyncJobState::kSourceRow ? 0 : row == SyncJobState::kDestinationRow ? 1 : row + 2;
    // `at` is the row's place in m_rows: the additional destination with index 1 sits at 3, behind
    // the source and the first destination. Looking the row up again is needed because refresh()
    // deleted the widget the user clicked.
    if (QLayoutItem* item = m_rows->itemAt(at); item && item->widget())
        focusWhenShown(item->widget()->findChild<QWidget*>(QStringLiteral("selectButton")));
}

QCoro::Task<void> StorageStep::addDestination() {
    const JobEditorFolderPicker picker = m_dlg.actions().pickFolder;
    if (!picker)
        co_return;
    QPointer<StorageStep> self(this);
    // A new destination has no location yet, so the picker starts without a remote or a path.
    const FileItemPtr folder = co_await picker(QString(), QString());
    if (!self)
        co_return;
    // When the state does not take the folder the rows stay as they are, and only the focus is set
    // below.
    if (m_state.addDestination(folder))
        m_dlg.refresh();
    // The button may have been made anew: the keyboard goes on from it (or
    // from the new row when no further destination can be added).
    if (m_addDestination && m_addDestination->isEnabled())
        focusWhenShown(m_addDestination);
    else if (QLayoutItem* item = m_rows->itemAt(m_rows->count() - 1); item && item->widget())
        focusWhenShown(item->widget()->findChild<QWidget*>(QStringLiteral("selectButton")));
}

// ---- step 2: advanced settings ----

AdvancedSettingsStep::AdvancedSettingsStep(SyncJobDlg& dlg, QWidget* parent)
    : JobEditorStep(parent), m_state(dlg.state()) {
    setObjectName(QStringLiteral("advancedSettingsStep"));
    const AppLocalizations& l = AppLocalizations::current();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 8, 16, 16);
    col->setSpacing(6);
    // The fields are created in the order of numberTexts(), so one index from 0 to 3 names the
    // same setting in m_numbers, in the arrow callbacks and in the object names.
    const QList<QString*> texts = numberTexts();
    for (int i = 0; i < 4; ++i) {
        auto* f = new QLineEdit(*texts[i]);
        f->setObjectName(QStringLiteral("numberField%1").arg(i));
        // Captures the index rather than a pointer and asks numberTexts() for the target at each
        // edit.
        connect(f, &QLineEdit::textChanged, this, [this, i](const QString& t) { *numberTexts()[i] = t; });
        m_numbers << f;
    }
    // Binds a field's index to a callback that takes just the step: arrow(2) called with -1 runs
    // pressArrow(2, -1).
    const auto arrow = [this](int i) { return [this, i](int delta) { pressArrow(i, delta); }; };
    col->addWidget(sectionTitle(l.performance()));
    col->addWidget(numberSetting(l.advancedSettings1Title(), l.advancedSettings1Subtitle(), m_numbers[0], arrow(0)));
    col->addWidget(numberSetting(l.advancedSettings2Title(), l.advancedSettings2Subtitle(), m_numbers[1], arrow(1)));
    col->addWidget(numberSetting(l.advancedSettings3Title(), l.advancedSettings3Subtitle(), m_numbers[2], arrow(2)));
    col->addSpacing(6);
    col->addWidget(sectionTitle(l.safetyAndIntegrity()));
    m_resync = new QCheckBox;
    m_resync->setObjectName(QStringLiteral("resyncBox"));
    connect(m_resync, &QCheckBox::toggled, this, [this](bool on) { m_state.config.resyncEnabled = on; });
    // The whole row is kept, not only the box, so that refresh() can hide title, box and note
    // together.
    m_resyncRow = checkSetting(l.resyncToVerifyPathsAreValid(), l.resyncSubTitle(), m_resync);
    col->addWidget(m_resyncRow);
    m_checksum = new QCheckBox;
    m_checksum->setObjectName(QStringLiteral("checksumBox"));
    connect(m_checksum, &QCheckBox::toggled, this, [this](bool on) { m_state.config.checkSumEnabled = on; });
    col->addWidget(checkSetting(l.enableChecksumToCompareFiles(), l.checkForFileChangesWithSizeAndChecksumIfAvailable(),
                                m_checksum));
    m_force = new QCheckBox;
    m_force->setObjectName(QStringLiteral("forceBox"));
    connect(m_force, &QCheckBox::toggled, this, [this](bool on) { m_state.config.forceSync = on; });
    m_forceRow = checkSetting(l.forceSync(), l.forceSyncSubTitle(), m_force);
    col->addWidget(m_forceRow);
    col->addSpacing(6);
    col->addWidget(sectionTitle(l.errorControl()));
    // The number of retries has index 3 although it stands in another section than fields 0 to 2.
    col->addWidget(numberSetting(l.advancedSettings4Title(), l.advancedSettings4Subtitle(), m_numbers[3], arrow(3)));
    auto* restore = new CustomFilledButton([this] { restoreDefault(); }, l.restoreDefault());
    restore->setObjectName(QStringLiteral("restoreDefaultButton"));
    restore->setAccessibleName(l.restoreDefault());
    col->addWidget(restore, 0, Qt::AlignLeft);
    col->addStretch();
    refresh();
}

// Returns pointers into the state, so writing through them changes the job. The order is fixed by
// the constructor, which pairs index 0 with the first title and so on: a reordering here has to be
// made there too.
QList<QString*> AdvancedSettingsStep::numberTexts() {
    JobConfigFieldTexts& f = m_state.fields;
    return {&f.transfers, &f.multiThreadStreams, &f.numEqualityCheckers, &f.retries};
}

void AdvancedSettingsStep::pressArrow(int index, int delta) {
    // value() gives null for an index outside the list, where operator[] would fail.
    QString* text = numberTexts().value(index);
    if (!text)
        return;
    *text = SyncJobState::steppedNumber(*text, delta);
    // Shows the stepped number. setText then fires textChanged, which stores the same text once
    // more and changes nothing.
    refresh();
}

void AdvancedSettingsStep::restoreDefault() {
    m_state.restoreDefault();
    // Refreshes this page alone, so the restored values appear here without the storage rows being
    // built again.
    refresh();
}

void AdvancedSettingsStep::refresh() {
    const QList<QString*> texts = numberTexts();
    for (int i = 0; i < m_numbers.size(); ++i)
        if (m_numbers[i]->text() != *texts[i])
            m_numbers[i]->setText(*texts[i]);
    // The two rows matter only when syncing both ways. Hiding them leaves their values in the
    // config as they are, so they are back unchanged when the user returns to that direction.
    const bool bisync = m_state.config.syncDirection == 1;
    m_resyncRow->setVisible(bisync);
    m_forceRow->setVisible(bisync);
    // Keeps the three toggled handlers quiet while the boxes take over the state.
    const QSignalBlocker b1(m_resync), b2(m_checksum), b3(m_force);
    m_resync->setChecked(m_state.config.resyncEnabled);
    m_checksum->setChecked(m_state.config.checkSumEnabled);
    m_force->setChecked(m_state.config.forceSync);
}

// ---- step 3: filtering ----

EditorFilterTreeModel::EditorFilterTreeModel(SyncJobState& state, QObject* parent) : QAbstractItemModel(parent), m_state(state) {}

// An index carries the raw address of its node. It is good only as long as the state keeps that
// node, so an index from before a removal must not be used afterwards, unless it is a persistent
// one.
FilterTreeNode* EditorFilterTreeModel::node(const QModelIndex& index) const {
    return index.isValid() ? static_cast<FilterTreeNode*>(index.internalPointer()) : nullptr;
}

// Finds the group by searching the children of all groups, which covers two levels: groups and the
// patterns in them. Null comes back for a group, for a null argument and for a node that is in no
// group; callers take it to mean the top level.
FilterTreeNode* EditorFilterTreeModel::parentOf(const FilterTreeNode* n) const {
    for (const FilterTreeNodePtr& root : m_state.filterTreeNodes)
        for (const FilterTreeNodePtr& child : root->children)
            if (child.data() == n)
                return root.data();
    return nullptr;
}

QModelIndex EditorFilterTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0)
        return {};
    const QList<FilterTreeNodePtr>& list = parent.isValid() ? node(parent)->children : m_state.filterTreeNodes;
    // A row past the end gives an invalid index, so callers need not check the size first.
    return row < list.size() ? createIndex(row, 0, list[row].data()) : QModelIndex();
}

// Turns a node back into an index by finding its position among its siblings. The search runs on
// each call, so the result is right even after rows were added or removed, and is invalid for a
// node no longer in the tree.
QModelIndex EditorFilterTreeModel::indexOf(const FilterTreeNode* n) const {
    const FilterTreeNode* p = parentOf(n);
    const QList<FilterTreeNodePtr>& list = p ? p->children : m_state.filterTreeNodes;
    for (int i = 0; i < list.size(); ++i)
        if (list[i].data() == n)
            return createIndex(i, 0, list[i].data());
    return {};
}

QModelIndex EditorFilterTreeModel::parent(const QModelIndex& child) const {
    // An invalid child passes through as a null node, finds no group and so yields an invalid
    // parent.
    const FilterTreeNode* p = parentOf(node(child));
    return p ? indexOf(p) : QModelIndex();
}

int EditorFilterTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return int(m_state.filterTreeNodes.size());
    // A pattern has an empty children list and reports 0 rows, which makes it a leaf.
    return parent.column() == 0 ? int(node(parent)->children.size()) : 0;
}

QVariant EditorFilterTreeModel::data(const QModelIndex& index, int role) const {
    const FilterTreeNode* n = node(index);
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        // The built-in groups in the language in force; patterns as they are.
        return uiText::filterGroupName(n->name);
    case Qt::CheckStateRole:
        // The partial state is tested first, so a group marked indeterminate shows as partly
        // checked whatever its isChecked says.
        return n->indeterminate ? Qt::PartiallyChecked : n->isChecked ? Qt::Checked : Qt::Unchecked;
    case Qt::DecorationRole: {
        // In the primary colour, which stands out from the list in either theme.
        static QHash<QRgb, QIcon> filters;
        const QColor primary = AppTheme::current().primary;
        // Views ask for the icon at each paint, so it is drawn once per colour and kept. A change
        // of theme with another primary colour adds an entry instead of showing the old icon.
        auto it = filters.find(primary.rgba());
        if (it == filters.end())
            it = filters.insert(primary.rgba(), drawnIcon(QStringLiteral("filter"), primary));
        return *it;
    }
    case RemovableRole: return n->removable;
    default: return {};
    }
}

Qt::ItemFlags EditorFilterTreeModel::flags(const QModelIndex& index) const {
    // Rows can be checked but not selected, as ItemIsSelectable is left out. The keyboard still
    // moves the current index over them, and keyPressEvent of the view builds on that.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::NoItemFlags;
}

// The new value is ignored: the call only means that the box was hit, and toggleFilterNode settles
// what the node becomes. Calling this twice with the same value therefore toggles twice.
bool EditorFilterTreeModel::setData(const QModelIndex& index, const QVariant&, int role) {
    if (role != Qt::CheckStateRole || !node(index))
        return false;
    toggle(index);
    return true;
}

// dataChanged covers only rows under one parent, so each level is announced by itself. With three
// groups, one signal covers rows 0 to 2 and each group that has patterns sends one of its own.
// Only the check state is named, so views need not fetch the names again.
void EditorFilterTreeModel::allChanged(const QModelIndex& parent) {
    const int rows = rowCount(parent);
    if (rows == 0)
        return;
    emit dataChanged(index(0, 0, parent), index(rows - 1, 0, parent), {Qt::CheckStateRole});
    for (int i = 0; i < rows; ++i)
        allChanged(index(i, 0, parent));
}

void EditorFilterTreeModel::toggle(const QModelIndex& index) {
    if (FilterTreeNode* n = node(index)) {
        m_state.toggleFilterNode(*n);
        // One toggle can reach further than its own row, as a group's box reflects its patterns.
        // Announcing the whole tree spares working out which rows changed.
        allChanged({});
    }
}

void EditorFilterTreeModel::remove(const QModelIndex& index) {
    FilterTreeNode* n = node(index);
    if (!n || !n->removable)
        return;
    // Parent and row are read while the node still exists, and the view is told before the state
    // changes, as Qt requires. After removeFilterNode neither `n` nor `index` may be used.
    beginRemoveRows(index.parent(), index.row(), index.row());
    m_state.removeFilterNode(n);
    endRemoveRows();
}

bool EditorFilterTreeModel::appendOthersPattern() {
    const QString name = m_state.othersInput.trimmed();
    // Looks for the trimmed name before any row is announced, as a known pattern must not insert
    // one: with "*.tmp" in the group, typing " *.tmp " just clears the input and returns false.
    if (m_state.othersGroup->childNames().contains(name)) {
        m_state.othersInput.clear();
        return false;
    }
    // The announced row is the one behind the last child, so this relies on addOthersFilter
    // putting the new pattern at the end.
    const int row = int(m_state.othersGroup->children.size());
    beginInsertRows(indexOf(m_state.othersGroup.data()), row, row);
    const bool added = m_state.addOthersFilter();
    endInsertRows();
    return added;
}

void EditorFilterTreeModel::reload() {
    // A reset makes the views drop all their indexes, which point straight at nodes. It also folds
    // the tree up, so it suits a replaced list and not a change of checks.
    beginResetModel();
    endResetModel();
}

namespace {
// Draws the red remove button at the right end of the user's own patterns.
class FilterRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Drawing and clicking share this rectangle, so the target cannot drift from the picture. A
    // row with right() 299, top 40 and height 24 gives x 275 and y 42, with five pixels free at
    // the right.
    static QRect removeRect(const QRect& row) { return {row.right() - 24, row.top() + (row.height() - 20) / 2, 20, 20}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The normal row is painted first, so the button lies on top of it.
        QStyledItemDelegate::paint(p, option, index);
        if (index.data(EditorFilterTreeModel::RemovableRole).toBool())
            drawnIcon(QStringLiteral("remove"), AppTheme::current().error).paint(p, removeRect(option.rect));
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The 28 extra pixels keep the end of the name clear of the button, and the minimum height
        // of 24 leaves room for its 20 pixels.
        return {s.width() + 28, std::max(s.height(), 24)};
    }
};
} // namespace

EditorFilterTreeView::EditorFilterTreeView(EditorFilterTreeModel* model, QWidget* parent) : QTreeView(parent), m_model(model) {
    setObjectName(QStringLiteral("filterTree"));
    setModel(model);
    setHeaderHidden(true);
    setIndentation(22);
    setIconSize(QSize(20, 20));
    setItemDelegate(new FilterRowDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lets the view measure one row and use its height for all, so the delegate must not give rows
    // different heights.
    setUniformRowHeights(true);
}

void EditorFilterTreeView::mouseReleaseEvent(QMouseEvent* e) {
    const QModelIndex index = indexAt(e->position().toPoint());
    // A hit on the button is handled here and not passed on, so the base class does not also take
    // the release as a click on the row. visualRect and the event position are both in viewport
    // coordinates and can be compared directly.
    if (e->button() == Qt::LeftButton && index.isValid() && index.data(EditorFilterTreeModel::RemovableRole).toBool() &&
        FilterRowDelegate::removeRect(visualRect(index)).contains(e->position().toPoint())) {
        m_model->remove(index);
        return;
    }
    QTreeView::mouseReleaseEvent(e);
}

void EditorFilterTreeView::keyPressEvent(QKeyEvent* e) {
    const QModelIndex index = currentIndex();
    // The Delete key does what the drawn button does, for users without a mouse. On a built-in
    // row, which is not removable, the key goes on to the base class.
    if (index.isValid() && e->key() == Qt::Key_Delete && index.data(EditorFilterTreeModel::RemovableRole).toBool()) {
        m_model->remove(index);
        return;
    }
    // The base class may change the model while it handles the key. A persistent index follows its
    // row, or turns invalid when the row goes, where a plain one could be left pointing at a
    // deleted node.
    const QPersistentModelIndex at(index);
    const QVariant before = index.data(Qt::CheckStateRole);
    QTreeView::keyPressEvent(e);
    // Space flipped the row's box: a reader hears the new state.
    if (at.isValid() && at.data(Qt::CheckStateRole) != before) {
        // The flags say which states changed, not what they are now. Both are set because a box
        // can pass between checked, unchecked and partly checked.
        QAccessible::State changed;
        changed.checked = true;
        changed.checkStateMixed = true;
        components::sendItemStateChanged(this, at, changed);
    }
}

FilterSettingsStep::FilterSettingsStep(SyncJobDlg& dlg, QWidget* parent)
    : JobEditorStep(parent), m_state(dlg.state()) {
    setObjectName(QStringLiteral("filterSettingsStep"));
    const AppLocalizations& l = AppLocalizations::current();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 8, 16, 16);
    col->setSpacing(8);
    // Builds one limit: a box that switches it and a field with its value. `box` and `field` are
    // references to members and are filled in here, while `value` and `flag` point into the state
    // and are copied into the handlers, which outlive this constructor. Text and switch are stored
    // apart, so clearing the box does not lose the typed value.
    const auto limitRow = [&](QCheckBox*& box, QLineEdit*& field, const QString& text, const QString& unit,
                              QString* value, bool* flag, const char* name) {
        auto* row = new QHBoxLayout;
        box = new QCheckBox(text);
        box->setObjectName(QStringLiteral("%1Box").arg(QLatin1String(name)));
        connect(box, &QCheckBox::toggled, this, [flag](bool on) { *flag = on; });
        row->addWidget(box);
        field = new QLineEdit(*value);
        field->setObjectName(QStringLiteral("%1Field").arg(QLatin1String(name)));
        field->setAccessibleName(text);
        field->setInputMethodHints(Qt::ImhPreferNumbers);
        // A value with a unit is a short number and gets 50 pixels; without one the field is 120
        // wide, which leaves room for a longer age.
        field->setFixedWidth(unit.isEmpty() ? 120 : 50);
        connect(field, &QLineEdit::textChanged, this, [value](const QString& t) { *value = t; });
        row->addWidget(field);
        if (!unit.isEmpty())
            row->addWidget(textLabel(unit, 13));
        row->addStretch();
        col->addLayout(row);
    };
    limitRow(m_sizeBox, m_size, l.dontSyncFilesOver(), QStringLiteral("MB"), &m_state.maxSize,
             &m_state.config.maxSizeEnabled, "maxSize");
    limitRow(m_ageBox, m_age, l.dontSyncFilesOlderThanThis(), QString(), &m_state.maxAge, &m_state.config.maxAgeEnabled,
             "maxAge");
    QLabel* sample = greyNote(l.dontSyncFilesOlderThanThisSample());
    sample->setContentsMargins(24, 0, 0, 0);
    col->addWidget(sample);
    limitRow(m_depthBox, m_depth, l.dontSyncFolderOverThisDepth(), QString(), &m_state.maxDepth,
             &m_state.config.maxDepthEnabled, "maxDepth");
    col->addSpacing(6);
    // Long in some languages ("Geben Sie an, welche Dateien …"): it wraps within the step's width.
    QLabel* excludeHeading = textLabel(l.specifyWhichFilesOrFileTypesToExclude(), 13);
    excludeHeading->setObjectName(QStringLiteral("excludeHeading"));
    excludeHeading->setWordWrap(true);
    col->addWidget(excludeHeading);
    // The model works on the state's nodes themselves and not on a copy, so a toggled box is at
    // once part of the job.
    m_model = new EditorFilterTreeModel(m_state, this);
    m_tree = new EditorFilterTreeView(m_model);
    m_tree->setAccessibleName(l.filter());
    m_tree->setAccessibleDescription(l.specifyWhichFilesOrFileTypesToExclude());
    m_tree->setFixedSize(400, 260);
    m_tree->setStyleSheet(QStringLiteral("QTreeView#filterTree { border: 1px solid %1; }").arg(faded(0.45).name(QColor::HexArgb)));
    col->addWidget(m_tree);
    auto* addRow = new QHBoxLayout;
    m_addField = new QLineEdit;
    m_addField->setObjectName(QStringLiteral("othersField"));
    m_addField->setFixedWidth(320);
    m_addField->setPlaceholderText(l.fileNameOrFileExtension());
    m_addField->setToolTip(l.fileNameOrFileExtensionTooltip());
    m_addField->setAccessibleName(l.fileNameOrFileExtension());
    connect(m_addField, &QLineEdit::textChanged, this, [this](const QString& t) { m_state.othersInput = t; });
    // Return adds the typed pattern; it does not go on to the editor's default button (Next).
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        // Return and the keypad's Enter are different keys to Qt, hence one shortcut for each.
        // WidgetShortcut limits them to the moments when this field itself has the focus.
        auto* add = new QShortcut(QKeySequence(key), m_addField, nullptr, nullptr, Qt::WidgetShortcut);
        connect(add, &QShortcut::activated, this, &FilterSettingsStep::addPattern);
    }
    addRow->addWidget(m_addField);
    auto* add = new CustomFilledButton([this] { addPattern(); }, l.add());
    add->setObjectName(QStringLiteral("addPatternButton"));
    add->setAccessibleName(l.add());
    add->setMinimumHeight(32);
    addRow->addWidget(add);
    addRow->addStretch();
    col->addLayout(addRow);
    col->addStretch();
    refresh();
}

void FilterSettingsStep::addPattern() {
    // appendOthersPattern takes its input from the state, so the field's text is put there first.
    m_state.othersInput = m_addField->text();
    m_model->appendOthersPattern();
    // Opens the group so that the pattern can be seen. The index is looked up after the insertion,
    // and for a pattern that was already there the group opens just the same.
    m_tree->expand(m_model->indexOf(m_state.othersGroup.data()));
    // Clears the field whether or not a pattern was added; through textChanged this empties
    // othersInput as well.
    m_addField->clear();
}

void FilterSettingsStep::refresh() {
    m_model->checksChanged();
    // Only the boxes are blocked. The fields below are set just when their text differs, and what
    // their handlers then store is the state's own value.
    const QSignalBlocker b1(m_sizeBox), b2(m_ageBox), b3(m_depthBox);
    m_sizeBox->setChecked(m_state.config.maxSizeEnabled);
    m_ageBox->setChecked(m_state.config.maxAgeEnabled);
    m_depthBox->setChecked(m_state.config.maxDepthEnabled);
    for (auto [field, text] : {std::pair{m_size, &m_state.maxSize}, std::pair{m_age, &m_state.maxAge},
                               std::pair{m_depth, &m_state.maxDepth}})
        if (field->text() != *text)
            field->setText(*text);
}
