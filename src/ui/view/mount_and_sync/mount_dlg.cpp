/*
 * Shows the form that creates a mount or edits a stored one. The user's choices live in members
 * (selected remote and target, a few flags, the mount options): handlers write to them and
 * refresh() draws them, while the path and folder name fields keep their own text. The constructor
 * gathers lists, builds all widgets once and draws them; one event loop turn later the fields are
 * filled from the stored mount or with defaults, and loaded() is emitted. The server's system
 * decides between a drive letter or local folder target and a parent folder with a name below it.
 * Saving is left to the action passed in, and the dialog closes once that reports success.
 */
#include "view/mount_and_sync/mount_dlg.h"

#include "controller/connection_controller.h"
#include "util/analytics/usage_data_collector.h"
#include "controller/fetch_remote_list.h"
#include "controller/mount_controller.h"
#include "controller/tab_config.h"
#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/dlg_util.h"
#include "util/log.h"
#include "util/rclone_path.h"
#include "view/components/busy_indicator.h"
#include "view/components/component_util.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"
#include "view/components/field_note.h"
#include "view/components/eliding_combo_box.h"
#include "view/components/ui_icons.h"
#include "view/mount_and_sync/browse_folder_select_dialog.h"
#include "view/mount_and_sync/folder_browser.h"
#include "view/remote/remote_icon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// The path field's text for a folder as the explorer and the folder pickers
// name it (from the remote's root). A local-type remote tells the two apart:
// its "/x" is the absolute folder /x and its "x" the folder below the remote's
// root (rclone's working folder), so its folders go without the "/" and its
// root is left empty. Every other remote's folders take a "/" in front.
QString fieldPathFor(const std::optional<QString>& remote, const QString& path) {
    // The type comes from the list of known remotes. With no remote chosen, or a name the list
    // does not have, the path takes the form with the slash.
    if (remote)
        if (const RemoteItemPtr item = FetchRemoteList::instance().getRemoteItem(*remote);
            item && item->type.compare(QLatin1String("local"), Qt::CaseInsensitive) == 0) {
            QString relative = path;
            // All leading slashes go, not just the first: "//docs/a" becomes "docs/a", and "/"
            // becomes the empty text that stands for the root here.
            while (relative.startsWith(QLatin1Char('/')))
                relative.remove(0, 1);
            return relative;
        }
    return addLeadingSlash(path);
}
// Lets show() open one dialog at a time: raised there and lowered in the host's result callback. A
// dialog constructed directly does not touch it.
bool s_isShowing = false;

// Compared as a whole text: its second character is no colon, so sameDrive() finds no letter in it
// and matches it only with itself.
const QString kAuto = QStringLiteral("Auto:");
// These two tags tell the callback in showBrowseFolderDialog() which path field takes the picked
// folder.
const QString kMountKind = QStringLiteral("Mount");
const QString kTargetKind = QStringLiteral("Target");

// Blanks around the number are tolerated. Empty text, letters, a fraction or a value beyond 64
// bits count as 0, so the descriptions under the fields show 0.00 while the user is still typing.
qint64 wholeNumber(const QString& text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// The colour is the theme's at the moment of the call; callers that need another one, such as the
// error notes, set it afterwards.
QLabel* label(const QString& text) {
    QLabel* l = components::plainLabel(text);
    components::setTextColor(l, AppTheme::current().onSecondary);
    return l;
}

// The hint is also what a screen reader announces; the object name steps in only when there is no
// hint. The widget has no parent until a layout takes it.
QLineEdit* field(const QString& name, const QString& hint = {}) {
    auto* e = new QLineEdit;
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    e->setAccessibleName(hint.isEmpty() ? name : hint);
    return e;
}

// The box may stay without text where a label stands beside it, which is why the accessible name
// is a parameter of its own.
QCheckBox* checkBox(const QString& name, const QString& accessibleName, const QString& text = {}) {
    auto* c = new QCheckBox(text);
    c->setObjectName(name);
    c->setAccessibleName(accessibleName);
    components::setTextColor(c, AppTheme::current().onSecondary);
    return c;
}

// The local icon stands in both for a name the remote list does not know and for a remote whose
// image is null, so an extra entry added by refresh() also gets a picture.
QIcon remoteComboIcon(const QString& name) {
    QImage image;
    if (const RemoteItemPtr r = FetchRemoteList::instance().getRemoteItem(name))
        image = remoteIconImage(*r, 20, 2.0);
    if (image.isNull())
        image = localIconImage(20, 2.0);
    return QIcon(QPixmap::fromImage(image));
}
} // namespace

// Counts in steps of 1024: "524288000" gives "500.00 MB", while "1073741824" comes to exactly 1024
// MB and so turns into "1.00 GB". Empty text stays empty; text that is no whole number reads as
// "0.00 MB".
QString formatBytesToMegabytes(const QString& bytes) {
    if (bytes.isEmpty())
        return {};
    double value = double(wholeNumber(bytes)) / 1048576.0;
    if (value >= 1024) {
        value /= 1024;
        return QString::number(value, 'f', 2) + QStringLiteral(" GB");
    }
    return QString::number(value, 'f', 2) + QStringLiteral(" MB");
}

// Returns the bare figure without a unit: "3600000000000" gives "60.00" and "300000000000" gives
// "5.00". Empty text stays empty.
QString formatNanosecondsToMinutes(const QString& nanoseconds) {
    if (nanoseconds.isEmpty())
        return {};
    return QString::number(double(wholeNumber(nanoseconds)) / 60'000'000'000.0, 'f', 2);
}

// With a colon in second place in both texts only the letter counts, in either case: "c:" matches
// "C:/" and "C:\data". Otherwise the texts must be equal, so "/" matches only "/". The length test
// comes first because at(1) needs two characters.
bool MountDialog::sameDrive(const QString& a, const QString& b) {
    if (a.size() < 2 || b.size() < 2 || a.at(1) != QLatin1Char(':') || b.at(1) != QLatin1Char(':'))
        return a == b;
    return a.at(0).toUpper() == b.at(0).toUpper();
}

// Brings "c:", "C:/" and "c:\" to the one spelling "C:/", so that drives can be compared and
// listed without duplicates. Anything that is not a bare drive, such as "/", "C:/data" or "C:x",
// comes back unchanged.
QString MountDialog::driveRoot(const QString& drive) {
    if (drive.size() < 2 || drive.at(1) != QLatin1Char(':') || !drive.at(0).isLetter() ||
        (drive.size() > 2 && (drive.size() > 3 || (drive.at(2) != QLatin1Char('/') && drive.at(2) != QLatin1Char('\\')))))
        return drive;
    return drive.at(0).toUpper() + QStringLiteral(":/");
}

// While a dialog is open the call does nothing, and the actions passed with it are dropped.
void MountDialog::show(int panelIndex, MountDialogActions actions) {
    if (s_isShowing)
        return;
    UsageDataCollector::instance().logEvent(QStringLiteral("show_mount_dialog"));
    // Raised before the host gets the dialog, so a second call that arrives during the showing
    // already finds it set.
    s_isShowing = true;
    DialogHost::instance().show(new MountDialog(panelIndex, std::move(actions)), {},
                                [](QVariant) { s_isShowing = false; });
}

bool MountDialog::isShowing() { return s_isShowing; }

// Asks the connection, not the build platform: the mount point lies on the server, so the server's
// system decides which target row and which options apply.
bool MountDialog::isWindows() const { return ConnectionController::instance().isWindows(); }

// The order matters. buildForm() fills the remote and cache mode lists from members set before it,
// and refresh() needs the widgets buildForm() makes.
MountDialog::MountDialog(int panelIndex, MountDialogActions actions, std::optional<qint64> mountId,
                         QWidget* parent)
    : QWidget(parent), m_panelIndex(panelIndex), m_actions(std::move(actions)), m_mountId(mountId) {
    setObjectName(QStringLiteral("mountDialog"));
    m_options = MountOptions::copy(MountController::instance().mountOptionsOrDefaults());
    // Aliases are not offered as remotes to mount. If that leaves the list empty, buildForm() puts
    // a note under it.
    for (const RemoteItemPtr& r : FetchRemoteList::instance().remoteItems())
        if (r->type.compare(QLatin1String("alias"), Qt::CaseInsensitive) != 0)
            m_remoteNames << r->currentRemoteName;
    // The disks are compared in the spelling of driveRoot(), so a disk reported as "c:" and again
    // as "C:/" gets one entry.
    for (const QString& d : TabConfig::instance().localDisks())
        if (!m_localDrives.contains(driveRoot(d)))
            m_localDrives << driveRoot(d);
    // "Auto:" comes first because entry 0 is the default target; "A:" to "Z:" follow. For other
    // servers the list stays empty.
    if (isWindows()) {
        m_driveLetters << kAuto;
        for (char c = 'A'; c <= 'Z'; ++c)
            m_driveLetters << QStringLiteral("%1:").arg(QLatin1Char(c));
    }
    initializeDefaultOptions();
    buildForm();
    refresh();

    // Filling in waits for the event loop, so that the constructor has returned and a caller can
    // still connect to loaded(). The timer has this dialog as its context and does not fire once
    // it is destroyed.
    QPointer<MountDialog> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        if (self->isEditMode())
            self->loadExistingMountData();
        else
            self->setDefaultValuesForNewMount();
        if (self->m_actions.afterFirstFrame)
            self->m_actions.afterFirstFrame(self);
    });
}

// Runs in edit mode too. There populateFieldsFromData() replaces the values afterwards, except the
// mount type and the cache mode, which keep these defaults when the stored mount has none.
void MountDialog::initializeDefaultOptions() {
    // An empty list of types gives an empty text, and refresh() then hides the whole row.
    m_options.selectedMountType = m_options.mountTypes.value(0);
    // The third mode the options offer, or "writes" when they list fewer than three.
    m_options.selectedCacheMode = m_options.cacheModes.value(2, QStringLiteral("writes"));
    m_options.mount.networkMode = false;
    m_options.mount.allowOther = false;
    m_options.vfs.readOnly = false;
    // The texts hold raw bytes and nanoseconds, as the fields show them. The descriptions below
    // the fields turn these three into 1.00 GB, 60.00 minutes and 5.00 minutes.
    m_options.vfs.cacheMaxSizeText = QStringLiteral("1073741824");
    m_options.vfs.cacheMaxAgeText = QStringLiteral("3600000000000");
    m_options.vfs.dirCacheTimeText = QStringLiteral("300000000000");
    m_options.vfs.filePermsText = QStringLiteral("666");
    m_options.vfs.dirPermsText = QStringLiteral("777");
    m_options.mount.volumeNameText.clear();
}

// The remote is the one the given panel shows, else the first in the list. With neither it stays
// unset and the folder is called "NewMount".
void MountDialog::setDefaultValuesForNewMount() {
    TabInfo info;
    // An index outside the panel slots is allowed and leaves the tab info empty, which leads to
    // the first remote in the list.
    if (m_panelIndex >= 0 && m_panelIndex < TabConfig::kPanelSlots)
        info = TabConfig::instance().tabInfo(m_panelIndex);
    if (!info.remoteName.isEmpty())
        m_selectedRemote = deleteColonInString(info.remoteName);
    else if (!m_remoteNames.isEmpty())
        m_selectedRemote = m_remoteNames.first();
    // Comes after the remote is settled, because the form of the path depends on the type of that
    // remote.
    m_remotePath->setText(fieldPathFor(m_selectedRemote, info.path));
    const QString name = m_selectedRemote.value_or(QStringLiteral("NewMount"));
    if (isWindows()) {
        m_selectedTarget = m_driveLetters.value(0);
        m_folderName->setText(name);
    } else {
        // The parent folder is fixed for a new mount: its field is read-only, so only the folder
        // name below it can be changed.
        m_parentPath->setText(QStringLiteral("/mnt"));
        m_otherFolderName->setText(name);
    }
    refresh();
    emit loaded();
}

// Shows the busy page while it reads the stored mount. A missing id, a database error and an id
// without a row each end in an alert and a closed dialog; the database error adds its own text to
// the message.
void MountDialog::loadExistingMountData() {
    const AppLocalizations& t = AppLocalizations::current();
    m_isLoading = true;
    refresh();
    QPointer<MountDialog> self(this);
    const auto fail = [self, &t](const QString& message) {
        showAlertDialog(t.ok(), message, t.error());
        if (self)
            DialogHost::instance().close(self);
    };
    if (!m_mountId) {
        fail(t.failedToLoadMountConfig() + QStringLiteral(": no mount id"));
    } else {
        const DbResult<std::optional<Mount>> row = Mount::getMount(*m_mountId);
        m_existingMount = row.value();
        if (!row)
            fail(t.failedToLoadMountConfig() + QStringLiteral(": ") + row.error());
        else if (!m_existingMount)
            fail(t.failedToLoadMountConfig());
        else
            populateFieldsFromData();
    }
    // fail() may have closed and destroyed the dialog, so no member may be touched before this
    // test.
    if (!self)
        return;
    m_isLoading = false;
    refresh();
    emit loaded();
}

// Turns the stored row into field texts and options; the caller draws the rest with refresh(). On
// a Windows server the change of the folder name already runs refresh() midway, while part of the
// options still hold their defaults.
void MountDialog::populateFieldsFromData() {
    if (!m_existingMount)
        return;
    const Mount& m = *m_existingMount;
    m_selectedRemote = m.remoteName();
    // Taken as stored and not passed through fieldPathFor(): for a local-type remote "/x" and "x"
    // are different folders, and saving again must not turn one into the other.
    m_remotePath->setText(m.remotePath().value_or(QString()));
    const QString point = m.mountPoint().value_or(QString());
    // Starts from the first entry and moves to the one that matches, so a stored "d:" selects
    // "D:". The empty text passed for a folder point matches nothing and leaves the first entry
    // selected.
    const auto driveLetterTarget = [this](const QString& letter) {
        m_mountToLocalPath = false;
        m_selectedTarget = m_driveLetters.value(0);
        for (const QString& d : std::as_const(m_driveLetters))
            if (d == letter || (letter != kAuto && d != kAuto && sameDrive(d, letter)))
                m_selectedTarget = d;
        m_targetPath->clear();
        m_folderName->clear();
    };
    m_pointAwaitingDrives.clear();
    if (isWindows()) {
        // "Auto:" and two characters such as "X:" are letters; a longer text with the colon in
        // second place, such as "C:/mnt/work", is a folder. The rest, an empty point included,
        // ends up at the default letter. The sizes are tested before at(1) is read.
        const bool isLetter = point == kAuto || (point.size() == 2 && point.at(1) == QLatin1Char(':'));
        const bool folder = !isLetter && point.size() >= 3 && point.at(1) == QLatin1Char(':');
        if (!folder || !applyFolderTarget(point)) {
            driveLetterTarget(isLetter ? point : QString());
            // Shown as stored once the drive search has found the drives.
            if (folder)
                m_pointAwaitingDrives = point;
        }
    } else {
        m_mountToLocalPath = false;
        const qsizetype cut = point.lastIndexOf(QLatin1Char('/'));
        // "/mnt/data" has its last slash at 4 and splits into "/mnt" and "data". "/data" has it at
        // 0, where left() would give an empty parent, so "/" is set. A point without a slash also
        // gets "/" and becomes the name as a whole.
        m_parentPath->setText(cut <= 0 ? QStringLiteral("/") : point.left(cut));
        m_otherFolderName->setText(point.mid(cut + 1));
    }
    if (m.mountCmdType())
        m_options.selectedMountType = *m.mountCmdType();
    m_options.mount.volumeNameText = m.volumeName().value_or(QString());
    // Only a stored 1 switches an option on; any other value leaves it off. The same holds for the
    // other flags below.
    m_options.mount.networkMode = m.networkMode() == 1;
    m_options.mount.allowOther = m.allowOther() == 1;
    if (m.vfsCacheMode())
        m_options.selectedCacheMode = *m.vfsCacheMode();
    // A value the row does not have becomes empty text here rather than the default set earlier,
    // so the field shows that nothing is stored.
    m_options.vfs.cacheMaxSizeText = m.vfsCacheMaxSize().value_or(QString());
    m_options.vfs.cacheMaxAgeText = m.vfsCacheMaxAge().value_or(QString());
    m_options.vfs.dirCacheTimeText = m.vfsDirCacheTime().value_or(QString());
    m_options.vfs.readOnly = m.readOnly() == 1;
    m_options.vfs.filePermsText = m.vfsFilePerms().value_or(QString());
    m_options.vfs.dirPermsText = m.vfsDirPerms().value_or(QString());
    m_autoMountEnabled = m.autoMount() == 1;
}

// Splits a stored folder point into drive, path and folder name. Expects at least three characters
// with the colon in second place, as the callers make sure. With no drives known it changes
// nothing and returns false, and the caller keeps the point until setLocalDrives() brings some.
bool MountDialog::applyFolderTarget(const QString& point) {
    if (m_localDrives.isEmpty())
        return false;
    // Mode and drive are set before the texts, because a changed folder name runs refresh(), which
    // draws the target list from these two.
    m_mountToLocalPath = true;
    m_selectedTarget = m_localDrives.first();
    for (const QString& d : std::as_const(m_localDrives))
        if (sameDrive(d, point.left(2))) {
            m_selectedTarget = d;
            break;
        }
    // For "D:\mounts\work" the first three characters go and the slashes are turned, which leaves
    // "mounts/work": path "mounts", name "work". For "D:/work" no slash is left, so the path is
    // empty and the name is "work".
    const QString rest = point.mid(3).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype cut = rest.lastIndexOf(QLatin1Char('/'));
    m_targetPath->setText(cut < 0 ? QString() : rest.left(cut));
    m_folderName->setText(cut < 0 ? rest : rest.mid(cut + 1));
    return true;
}

QString MountDialog::remotePath() const { return m_remotePath->text(); }
// Both target rows exist whatever the server is, so the text must come from the row that applies;
// the hidden one may be empty or stale.
QString MountDialog::targetPath() const { return isWindows() ? m_targetPath->text() : m_parentPath->text(); }
QString MountDialog::folderName() const { return isWindows() ? m_folderName->text() : m_otherFolderName->text(); }

// Takes the result of the drive search and replaces the whole list. A stored folder still waiting
// for its drive is applied first; otherwise the selected drive is only matched to the new list.
void MountDialog::setLocalDrives(const QStringList& drives) {
    QStringList roots;
    for (const QString& d : drives) {
        const QString root = driveRoot(d);
        if (!roots.contains(root))
            roots << root;
    }
    m_localDrives = roots;
    if (!m_pointAwaitingDrives.isEmpty()) {
        // Still fails when the new list is empty, and then the point goes on waiting for the next
        // call.
        if (applyFolderTarget(m_pointAwaitingDrives))
            m_pointAwaitingDrives.clear();
    } else if (m_mountToLocalPath && m_selectedTarget) {
        // Takes over the list's spelling of the selected drive, "C:/" for "c:" for example.
        // Otherwise refresh() would not find the text in the list and would append the same drive
        // a second time.
        for (const QString& d : std::as_const(m_localDrives))
            if (sameDrive(d, *m_selectedTarget)) {
                m_selectedTarget = d;
                break;
            }
    }
    refresh();
}

// Replaces the whole list, "Auto:" included, and entry 0 of the new one becomes the default
// target. A selected letter the new list lacks is kept, as refresh() adds it as an extra entry.
void MountDialog::setDriveLetters(const QStringList& letters) {
    m_driveLetters = letters;
    refresh();
}

// The old path belonged to the former remote, so the field goes back to the root, written the way
// the new remote's type needs it.
void MountDialog::chooseRemote(const QString& name) {
    m_selectedRemote = name;
    m_remotePath->setText(fieldPathFor(m_selectedRemote, QString()));
    refresh();
}

// Switches between a folder on a local drive and a drive letter, and picks a fresh target each
// time, since a value from one list means nothing in the other. The folder name is left alone.
void MountDialog::setMountToLocalPath(bool on) {
    m_pointAwaitingDrives.clear(); // the user's choice, not the stored one
    m_mountToLocalPath = on;
    if (on) {
        const TabInfo& last = TabConfig::instance().lastLocalTabInfo();
        if (!last.remoteName.isEmpty()) {
            // The tab's own spelling is kept only if no listed drive matches; otherwise the list's
            // entry replaces it, so that refresh() can find it.
            m_selectedTarget = last.remoteName;
            for (const QString& d : std::as_const(m_localDrives))
                if (sameDrive(d, last.remoteName))
                    m_selectedTarget = d;
            m_targetPath->setText(QStringLiteral("/") + last.path);
        } else {
            // No panel has shown a local disk yet: the first local drive.
            m_selectedTarget = m_localDrives.isEmpty() ? std::optional<QString>() : m_localDrives.first();
            m_targetPath->setText(QStringLiteral("/"));
        }
    } else {
        // Starts over at the first entry; the letter chosen before is not remembered.
        m_selectedTarget = m_driveLetters.value(0);
    }
    refresh();
}

void MountDialog::setShowAdvancedOptions(bool on) {
    m_showAdvancedOptions = on;
    refresh();
}

// "1073741824" adds "(1.00 GB)" to the text. "-1" is not converted and gets no brackets at all.
QString MountDialog::cacheMaxSizeDescription() const {
    const QString text = m_options.vfs.cacheMaxSizeText;
    QString d = QStringLiteral("*") + AppLocalizations::current().cacheMaxSizeDescription() + QLatin1Char(' ');
    if (text != QLatin1String("-1"))
        d += QLatin1Char('(') + formatBytesToMegabytes(text) + QLatin1Char(')');
    return d;
}

// Adds the time in minutes in brackets: for "300000000000" the figure is 5.00. Empty text leaves
// the unit alone in them.
static QString minutesDescription(const QString& nanoseconds) {
    const AppLocalizations& t = AppLocalizations::current();
    return QStringLiteral("*") + t.cacheMaxAgeDescription() + QStringLiteral(" (") +
           formatNanosecondsToMinutes(nanoseconds) + QLatin1Char(' ') + t.minutes() + QLatin1Char(')');
}

QString MountDialog::cacheMaxAgeDescription() const { return minutesDescription(m_options.vfs.cacheMaxAgeText); }
QString MountDialog::dirCacheTimeDescription() const { return minutesDescription(m_options.vfs.dirCacheTimeText); }

// Returns at once; the picked folder arrives later in the callback. By then the dialog may be
// gone, and a pick that was called off brings no value, so both are tested before a field is
// written.
void MountDialog::showBrowseFolderDialog(const QString& remote, const QString& kind, const QString& initialPath) {
    QPointer<MountDialog> self(this);
    QCoro::connect(BrowseFolderSelectDialog::pick(remote, initialPath), this,
                   [self, kind](std::optional<QString> picked) {
                       if (!self || !picked)
                           return;
                       // Set by hand, because setText() does not emit textEdited, the signal that
                       // marks typed text as the user's input.
                       self->m_userInput = true;
                       if (kind == kMountKind)
                           self->m_remotePath->setText(fieldPathFor(self->m_selectedRemote, *picked));
                       else if (kind == kTargetKind)
                           self->m_targetPath->setText(addLeadingSlash(*picked));
                   });
}

// The save action runs asynchronously and reports whether it is done. On false the dialog stays
// open with everything the user entered; on true it closes with the result true.
void MountDialog::runSave(bool andMount) {
    if (!m_actions.save)
        return;
    QPointer<MountDialog> self(this);
    QCoro::connect(m_actions.save(this, andMount), this, [self](bool done) {
        if (self && done)
            DialogHost::instance().close(self, true);
    });
}

// Runs once, from the constructor. It makes the widgets of both kinds of server and leaves it to
// refresh() to show those that apply, so the member pointers can be used without asking which
// system it is.
void MountDialog::buildForm() {
    const AppLocalizations& t = AppLocalizations::current();
    const AppTheme& theme = AppTheme::current();
    const auto colon = [](const QString& s) { return s + QLatin1Char(':'); };
    const auto linkButton = [](const QString& text, const QString& name) {
        auto* b = new CustomTextButton(text);
        b->setObjectName(name);
        b->setAccessibleName(text);
        return b;
    };

    auto* form = new QWidget;
    auto* rows = new QVBoxLayout(form);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(12);

    // Mount row: remote, path on it, Browse.
    auto* mountRow = new QHBoxLayout;
    mountRow->addWidget(label(colon(t.mount())));
    // Between 180 and 250 wide: a long remote name is cut at its end (whole in
    // the tooltip) rather than pushing the path field and Browse aside.
    m_remoteCombo = new ElidingComboBox;
    m_remoteCombo->setObjectName(QStringLiteral("remoteCombo"));
    m_remoteCombo->setAccessibleName(t.mount());
    m_remoteCombo->setMinimumWidth(180);
    m_remoteCombo->setMaximumWidth(250);
    m_remoteCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const QString& name : std::as_const(m_remoteNames)) {
        const RemoteItemPtr item = FetchRemoteList::instance().getRemoteItem(name);
        const QString note = item ? remoteUnreadNote(*item) : QString();
        // The bare name is stored as item data because the visible text may carry a note in
        // brackets. Look up entries by data, not by text.
        m_remoteCombo->addItem(remoteComboIcon(name), note.isEmpty() ? name : name + QStringLiteral(" (") + note + QLatin1Char(')'),
                               name);
        // The whole entry, or why its settings are missing (which names it).
        m_remoteCombo->setItemData(m_remoteCombo->count() - 1, note.isEmpty() ? name : remoteUnreadReason(*item),
                                   Qt::ToolTipRole);
    }
    // activated is sent for the user's own choice and not for setCurrentIndex(), so refresh() can
    // move the selection without resetting the path.
    connect(m_remoteCombo, &QComboBox::activated, this,
            [this](int i) { chooseRemote(m_remoteCombo->itemData(i).toString()); });
    mountRow->addWidget(m_remoteCombo);
    m_remotePath = field(QStringLiteral("remotePathField"), t.path());
    mountRow->addWidget(m_remotePath, 1);
    auto* browseRemote = linkButton(t.browse(), QStringLiteral("browseRemoteButton"));
    connect(browseRemote, &QAbstractButton::clicked, this, [this] {
        if (m_selectedRemote)
            showBrowseFolderDialog(*m_selectedRemote, kMountKind, m_remotePath->text());
    });
    mountRow->addWidget(browseRemote);
    rows->addLayout(mountRow);
    // Nothing to choose because every remote is an alias: said under the list
    // (and read with it), not left as an empty list.
    bool aliasesOnly = false;
    // Looked at only when there is nothing to choose. With no remotes at all the flag stays false
    // and no note appears.
    if (m_remoteNames.isEmpty())
        for (const RemoteItemPtr& r : FetchRemoteList::instance().remoteItems())
            aliasesOnly = aliasesOnly || r->type.compare(QLatin1String("alias"), Qt::CaseInsensitive) == 0;
    if (aliasesOnly) {
        QLabel* why = label(t.mountOnlyAliasRemotes());
        why->setObjectName(QStringLiteral("onlyAliasRemotesNote"));
        why->setWordWrap(true);
        components::setTextColor(why, theme.error);
        rows->addWidget(why);
        components::describeWith(m_remoteCombo, why);
    }

    // Target row of a Windows server.
    m_windowsTarget = new QWidget;
    auto* win = new QHBoxLayout(m_windowsTarget);
    win->setContentsMargins(0, 0, 0, 0);
    win->addWidget(label(colon(t.target())));
    m_targetCombo = new ElidingComboBox;
    m_targetCombo->setObjectName(QStringLiteral("targetCombo"));
    m_targetCombo->setAccessibleName(t.target());
    connect(m_targetCombo, &QComboBox::activated, this, [this](int i) {
        // A drive the user picks outranks the stored folder; without this a late drive search
        // would put the stored one back.
        m_pointAwaitingDrives.clear();
        m_selectedTarget = m_targetCombo->itemText(i);
        refresh();
    });
    win->addWidget(m_targetCombo);
    m_localPathBox = new QWidget;
    auto* local = new QHBoxLayout(m_localPathBox);
    local->setContentsMargins(0, 0, 0, 0);
    m_targetPath = field(QStringLiteral("targetPathField"), t.path());
    local->addWidget(m_targetPath, 1);
    auto* browseTarget = linkButton(t.browse(), QStringLiteral("browseTargetButton"));
    connect(browseTarget, &QAbstractButton::clicked, this, [this] {
        if (m_selectedTarget)
            showBrowseFolderDialog(*m_selectedTarget, kTargetKind, m_targetPath->text());
    });
    local->addWidget(browseTarget);
    auto* nameBox = new QVBoxLayout;
    nameBox->setSpacing(2);
    m_folderName = field(QStringLiteral("folderNameField"), t.mountFolderName());
    // Uses textChanged, not textEdited, so that the note about the required name also follows
    // texts set by code. In return each setText() that changes this field runs refresh().
    connect(m_folderName, &QLineEdit::textChanged, this, [this] { refresh(); });
    nameBox->addWidget(m_folderName);
    m_folderNameError = label(t.thisFieldIsRequired());
    m_folderNameError->setObjectName(QStringLiteral("folderNameError"));
    components::setTextColor(m_folderNameError, theme.error);
    nameBox->addWidget(m_folderNameError);
    components::describeWith(m_folderName, m_folderNameError);
    local->addLayout(nameBox, 1);
    win->addWidget(m_localPathBox, 1);
    m_mountLocal = checkBox(QStringLiteral("mountToLocalPathCheck"), t.mountLocalPath());
    // toggled is also sent when refresh() sets the box from the state. Without the test that would
    // call setMountToLocalPath(), which would replace the target just loaded with the last local
    // tab's and forget the folder waiting for its drive.
    connect(m_mountLocal, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing)
            setMountToLocalPath(on);
    });
    win->addWidget(m_mountLocal);
    QLabel* localText = label(t.mountLocalPath());
    localText->setToolTip(t.mountLocalPath());
    win->addWidget(localText);
    win->addStretch(0);
    rows->addWidget(m_windowsTarget);

    // Target row of a macOS or Linux server.
    m_otherTarget = new QWidget;
    auto* other = new QHBoxLayout(m_otherTarget);
    other->setContentsMargins(0, 0, 0, 0);
    other->addWidget(label(colon(t.target())));
    m_parentPath = field(QStringLiteral("parentPathField"), t.path());
    // The parent folder is shown, not chosen (the user names the mount folder
    // below it): no Tab stop that would take keys and ignore them.
    m_parentPath->setReadOnly(true);
    m_parentPath->setFocusPolicy(Qt::NoFocus);
    m_parentPath->setAccessibleName(t.target());
    other->addWidget(m_parentPath, 1);
    other->addWidget(label(colon(t.mountFolderName())));
    m_otherFolderName = field(QStringLiteral("otherFolderNameField"), t.mountFolderName());
    other->addWidget(m_otherFolderName, 1);
    rows->addWidget(m_otherTarget);

    // Auto-mount row.
    auto* autoRow = new QHBoxLayout;
    m_autoMount = checkBox(QStringLiteral("autoMountCheck"), t.autoMount(), t.autoMount());
    // Needs no test of m_refreshing: refresh() sets the box from this very flag, so the handler
    // writes the same value back. The option boxes below rely on the same.
    connect(m_autoMount, &QCheckBox::toggled, this, [this](bool on) { m_autoMountEnabled = on; });
    autoRow->addWidget(m_autoMount);
    QLabel* autoText = label(t.autoMountDescription());
    QColor dim = theme.text;
    dim.setAlpha(200); // quieter than the labels, still readable on the dialog
    components::setTextColor(autoText, dim);
    autoText->setMinimumWidth(50);
    // The width the text would like is ignored, so a long translation gets what is left of the
    // row, though at least 50, and does not widen the form.
    autoText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    autoRow->addWidget(autoText, 1);
    // The help is a Tab stop: Space or Return shows what the pointer shows on it.
    auto* info = new QToolButton;
    info->setObjectName(QStringLiteral("autoMountInfo"));
    info->setIcon(uiIcon(QStringLiteral("help"), theme.onSecondary));
    info->setIconSize(QSize(18, 18));
    info->setAutoRaise(true);
    info->setFocusPolicy(Qt::StrongFocus);
    info->setCursor(Qt::PointingHandCursor);
    info->setStyleSheet(components::outlinedIconButtonStyle());
    info->setToolTip(t.autoMountDescriptionTooltipMsg());
    info->setAccessibleName(t.autoMountDescriptionTooltipMsg());
    connect(info, &QToolButton::clicked, info, [info] {
        QToolTip::showText(info->mapToGlobal(QPoint(0, info->height())), info->toolTip(), info);
    });
    autoRow->addWidget(info);
    rows->addLayout(autoRow);

    // rclone's mount options that could not be read: the fields still work,
    // and say where their values come from.
    if (const QString unread = MountController::instance().readError(); !unread.isEmpty()) {
        // Which message fits depends on whether the controller holds options from an earlier read
        // or the form runs on defaults.
        QLabel* note = label(MountController::instance().mountOptions() ? t.mountOptionsUnreadEarlier(unread)
                                                                        : t.mountOptionsUnreadDefaults(unread));
        note->setObjectName(QStringLiteral("mountOptionsUnread"));
        note->setWordWrap(true);
        // The reason is arbitrary error text; as plain text, characters like "<" in it are shown
        // and not taken for markup.
        note->setTextFormat(Qt::PlainText);
        rows->addWidget(note);
    }

    m_advancedToggle = linkButton(t.showAdvancedOptions(), QStringLiteral("advancedToggle"));
    connect(m_advancedToggle, &QAbstractButton::clicked, this,
            [this] { setShowAdvancedOptions(!m_showAdvancedOptions); });
    rows->addWidget(m_advancedToggle, 0, Qt::AlignLeft);

    // Advanced options.
    m_advanced = new QWidget;
    auto* grid = new QGridLayout(m_advanced);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    int r = 0;
    // r is the next free row of the grid. A field with a description takes two rows, the
    // description under the field in column 1. Rows added without this helper must advance r
    // themselves, or the next one lands on top of them.
    const auto addRow = [&](const QString& text, QWidget* w, QLabel* desc = nullptr) {
        grid->addWidget(label(colon(text)), r, 0);
        grid->addWidget(w, r, 1);
        ++r;
        if (desc) {
            desc->setWordWrap(true);
            grid->addWidget(desc, r++, 1);
        }
        return w;
    };
    m_volumeName = field(QStringLiteral("volumeNameField"), t.volumeName());
    // textEdited is sent only for typing, so the setText() calls in refresh() do not come back
    // here.
    connect(m_volumeName, &QLineEdit::textEdited, this, [this](const QString& s) { m_options.mount.volumeNameText = s; });
    addRow(t.volumeName(), m_volumeName);
    m_mountType = new QComboBox;
    m_mountType->setObjectName(QStringLiteral("mountTypeCombo"));
    m_mountType->setAccessibleName(t.mountType());
    connect(m_mountType, &QComboBox::activated, this,
            [this](int i) { m_options.selectedMountType = m_mountType->itemText(i); });
    // Laid out by hand, because refresh() hides the label together with the list and addRow() does
    // not hand its label out.
    QLabel* mountTypeLabel = label(colon(t.mountType()));
    grid->addWidget(mountTypeLabel, r, 0);
    grid->addWidget(m_mountType, r++, 1);
    m_mountTypeRow = mountTypeLabel;
    m_networkDrive = checkBox(QStringLiteral("networkDriveCheck"), t.networkDrive());
    connect(m_networkDrive, &QCheckBox::toggled, this, [this](bool on) { m_options.mount.networkMode = on; });
    addRow(t.networkDrive(), m_networkDrive);
    m_readOnly = checkBox(QStringLiteral("readOnlyCheck"), t.readOnly());
    connect(m_readOnly, &QCheckBox::toggled, this, [this](bool on) { m_options.vfs.readOnly = on; });
    addRow(t.readOnly(), m_readOnly);
    m_allowOther = checkBox(QStringLiteral("allowOtherCheck"), t.allowOther());
    connect(m_allowOther, &QCheckBox::toggled, this, [this](bool on) { m_options.mount.allowOther = on; });
    addRow(t.allowOther(), m_allowOther);
    m_cacheMode = new QComboBox;
    m_cacheMode->setObjectName(QStringLiteral("cacheModeCombo"));
    m_cacheMode->setAccessibleName(t.cacheMode());
    // Filled once, here; refresh() only adds a selected mode that is missing. The mount types, by
    // contrast, are filled anew at each refresh.
    m_cacheMode->addItems(m_options.cacheModes);
    connect(m_cacheMode, &QComboBox::activated, this,
            [this](int i) { m_options.selectedCacheMode = m_cacheMode->itemText(i); });
    addRow(t.cacheMode(), m_cacheMode);
    // bound points into m_options, which lives as long as the dialog, so pass it only members of
    // that. Each keystroke stores the text and runs refresh(), which recalculates the description
    // under the field.
    const auto optionField = [&](const QString& name, const QString& text, QString* bound, QLabel** desc) {
        QLineEdit* e = field(name, text);
        *desc = label(QString());
        (*desc)->setObjectName(name + QStringLiteral("Description"));
        connect(e, &QLineEdit::textEdited, this, [this, bound](const QString& s) {
            *bound = s;
            refresh();
        });
        addRow(text, e, *desc);
        return e;
    };
    m_cacheMaxSize = optionField(QStringLiteral("cacheMaxSizeField"), t.cacheMaxSize(),
                                 &m_options.vfs.cacheMaxSizeText, &m_cacheMaxSizeDesc);
    m_cacheMaxAge = optionField(QStringLiteral("cacheMaxAgeField"), t.cacheMaxAge(), &m_options.vfs.cacheMaxAgeText,
                                &m_cacheMaxAgeDesc);
    m_dirCacheTime = optionField(QStringLiteral("dirCacheTimeField"), t.dirCacheTime(),
                                 &m_options.vfs.dirCacheTimeText, &m_dirCacheTimeDesc);
    m_permsRow = new QWidget;
    auto* perms = new QHBoxLayout(m_permsRow);
    perms->setContentsMargins(0, 0, 0, 0);
    perms->addWidget(label(colon(t.dirPermissions())));
    m_dirPerms = field(QStringLiteral("dirPermsField"), t.dirPermissions());
    connect(m_dirPerms, &QLineEdit::textEdited, this, [this](const QString& s) { m_options.vfs.dirPermsText = s; });
    perms->addWidget(m_dirPerms, 1);
    perms->addWidget(label(colon(t.filePermissions())));
    m_filePerms = field(QStringLiteral("filePermsField"), t.filePermissions());
    connect(m_filePerms, &QLineEdit::textEdited, this, [this](const QString& s) { m_options.vfs.filePermsText = s; });
    perms->addWidget(m_filePerms, 1);
    // Spans both columns, as it holds two labels and two fields of its own; refresh() hides it for
    // a Windows server.
    grid->addWidget(m_permsRow, r++, 0, 1, 2);
    rows->addWidget(m_advanced);
    rows->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setWidget(form);
    // A frame round controls that take the keys themselves, no stop of its own
    // (a reader would hear an unnamed scroll area between them).
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedWidth(800);
    scroll->setMinimumHeight(480);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* busyBox = new QWidget;
    auto* busyLayout = new QVBoxLayout(busyBox);
    busyLayout->addWidget(new BusyIndicator(busyBox), 0, Qt::AlignCenter);
    m_stack = new QStackedWidget;
    // Page 0 is the form and page 1 the busy sign. refresh() selects them by these numbers, so the
    // order of the two calls counts.
    m_stack->addWidget(scroll);
    m_stack->addWidget(busyBox);

    // Actions.
    auto* cancel = new CustomTextButton(t.cancel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Cancel, Escape, the cross and a click outside close without saving; what
    // the user typed or chose goes only once they say so.
    connect(cancel, &QAbstractButton::clicked, this, [this] { DialogHost::instance().dismiss(this); });
    DialogHost::setCancelButton(cancel);
    // Without a save action the buttons stay visible but disabled, and runSave() returns early as
    // well.
    const bool canSave = bool(m_actions.save);
    auto* save = new CustomTextButton(isEditMode() ? t.saveChanges() : t.save());
    save->setObjectName(QStringLiteral("saveButton"));
    save->setEnabled(canSave);
    connect(save, &QAbstractButton::clicked, this, [this] { runSave(false); });
    // Return in a field saves (and mounts nothing the user did not ask to).
    DialogHost::setDefaultButton(save);
    QList<QWidget*> actions{cancel, save};
    // Only a new mount offers to save and mount in one go; an edited one can only be saved.
    if (!isEditMode()) {
        auto* saveAndMount = new CustomTextButton(t.saveAndMount());
        saveAndMount->setObjectName(QStringLiteral("saveAndMountButton"));
        saveAndMount->setEnabled(canSave);
        connect(saveAndMount, &QAbstractButton::clicked, this, [this] { runSave(true); });
        actions << saveAndMount;
    }
    // The title row takes a plain callback with no receiver that would end it together with the
    // dialog, so it holds a guarded pointer.
    QPointer<MountDialog> self(this);
    auto* dialog = new CustomDialog(browseTitleRow(CustomDialog::titleLabel(isEditMode() ? t.editMount() : t.mount()),
                                                   [self] { if (self) DialogHost::instance().dismiss(self); }),
                                    m_stack, actions);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(dialog);

    // Only the user's own edits count as input (the dialog fills in its
    // fields itself as it opens and as drives are found).
    const auto touched = [this] { m_userInput = true; };
    // Must stay after the outer layout has taken the dialog: findChildren() sees only widgets
    // already below this one. A field added to the form later than this would not count as input.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        connect(e, &QLineEdit::textEdited, this, touched);
    for (QComboBox* c : findChildren<QComboBox*>())
        connect(c, &QComboBox::activated, this, touched);
    // clicked rather than toggled, because setChecked() in refresh() sends toggled too and would
    // mark an untouched form as edited.
    for (QCheckBox* c : findChildren<QCheckBox*>())
        connect(c, &QCheckBox::clicked, this, touched);
    DialogHost::setUnsavedInputCheck(this, [this] { return m_userInput; });
}

// Draws the members into the widgets and may be called again at any time once buildForm() has run.
// It leaves the path and folder name fields alone, as their text is itself the state; the one
// member it may fill in is an unset target.
void MountDialog::refresh() {
    const AppLocalizations& t = AppLocalizations::current();
    m_refreshing = true;
    m_stack->setCurrentIndex(m_isLoading ? 1 : 0);

    // Mount row: a remote not in the list stays selected as an extra entry.
    m_remoteCombo->blockSignals(true);
    // Entries beyond the known remotes are extras from an earlier refresh. They go from the end,
    // so the indexes still to be visited do not shift.
    for (int i = m_remoteCombo->count() - 1; i >= m_remoteNames.size(); --i)
        m_remoteCombo->removeItem(i);
    if (m_selectedRemote) {
        int i = m_remoteCombo->findData(*m_selectedRemote);
        if (i < 0) {
            m_remoteCombo->addItem(remoteComboIcon(*m_selectedRemote), *m_selectedRemote, *m_selectedRemote);
            i = m_remoteCombo->count() - 1;
            m_remoteCombo->setItemData(i, *m_selectedRemote, Qt::ToolTipRole);
        }
        m_remoteCombo->setCurrentIndex(i);
    } else {
        m_remoteCombo->setCurrentIndex(-1);
    }
    m_remoteCombo->blockSignals(false);

    const bool windows = isWindows();
    m_windowsTarget->setVisible(windows);
    m_otherTarget->setVisible(!windows);
    if (windows) {
        // The one target list shows drives or letters depending on the mode, so it is rebuilt each
        // time.
        const QStringList& entries = m_mountToLocalPath ? m_localDrives : m_driveLetters;
        // Happens, for example, when the local path box was ticked before any drive was known: the
        // first drive is taken as soon as the list arrives.
        if (!m_selectedTarget && !entries.isEmpty())
            m_selectedTarget = entries.first();
        m_targetCombo->blockSignals(true);
        m_targetCombo->clear();
        m_targetCombo->addItems(entries);
        if (m_selectedTarget) {
            int i = m_targetCombo->findText(*m_selectedTarget);
            // A target the list does not have is added rather than replaced, so a stored value
            // survives opening the dialog.
            if (i < 0) {
                m_targetCombo->addItem(*m_selectedTarget);
                i = m_targetCombo->count() - 1;
            }
            m_targetCombo->setCurrentIndex(i);
        }
        m_targetCombo->setFixedWidth(m_mountToLocalPath ? 50 : 250);
        m_targetCombo->blockSignals(false);
        m_localPathBox->setVisible(m_mountToLocalPath);
        m_folderNameError->setVisible(m_mountToLocalPath && m_folderName->text().isEmpty());
        m_mountLocal->setChecked(m_mountToLocalPath);
    }

    m_autoMount->setChecked(m_autoMountEnabled);
    m_advancedToggle->setText(m_showAdvancedOptions ? t.hideAdvancedOptions() : t.showAdvancedOptions());
    m_advancedToggle->updateGeometry();
    m_advanced->setVisible(m_showAdvancedOptions);
    if (m_volumeName->text() != m_options.mount.volumeNameText)
        m_volumeName->setText(m_options.mount.volumeNameText);
    m_mountType->clear();
    m_mountType->addItems(m_options.mountTypes);
    // A stored type the options do not list is added first, because setCurrentText() on a list
    // that cannot be edited selects only entries that exist.
    if (!m_options.selectedMountType.isEmpty() && m_mountType->findText(m_options.selectedMountType) < 0)
        m_mountType->addItem(m_options.selectedMountType);
    m_mountType->setCurrentText(m_options.selectedMountType);
    m_mountType->setVisible(!m_options.mountTypes.isEmpty());
    m_mountTypeRow->setVisible(!m_options.mountTypes.isEmpty());
    m_networkDrive->setChecked(m_options.mount.networkMode);
    m_readOnly->setChecked(m_options.vfs.readOnly);
    m_allowOther->setChecked(m_options.mount.allowOther);
    // This list is not cleared, so an added mode stays in it and is found the next time.
    if (m_cacheMode->findText(m_options.selectedCacheMode) < 0)
        m_cacheMode->addItem(m_options.selectedCacheMode);
    m_cacheMode->setCurrentText(m_options.selectedCacheMode);
    // setText() moves the cursor to the end, and this runs at each keystroke in an option field.
    // Writing only a changed text keeps the cursor in place while the user types in the middle.
    const auto sync = [](QLineEdit* e, const QString& v) {
        if (e->text() != v)
            e->setText(v);
    };
    sync(m_cacheMaxSize, m_options.vfs.cacheMaxSizeText);
    sync(m_cacheMaxAge, m_options.vfs.cacheMaxAgeText);
    sync(m_dirCacheTime, m_options.vfs.dirCacheTimeText);
    sync(m_dirPerms, m_options.vfs.dirPermsText);
    sync(m_filePerms, m_options.vfs.filePermsText);
    m_cacheMaxSizeDesc->setText(cacheMaxSizeDescription());
    m_cacheMaxAgeDesc->setText(cacheMaxAgeDescription());
    m_dirCacheTimeDesc->setText(dirCacheTimeDescription());
    m_permsRow->setVisible(!windows);
    // Has to be reached on each path through the method: if an early return left the flag up, the
    // local path box would ignore the user's clicks.
    m_refreshing = false;
}
