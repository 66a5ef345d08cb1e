/*
 * Answers the views' questions, cell by cell and role by role, for the transferring, completed and
 * log tables, and paints the progress bar. In the two job tables a request goes first to jobCell
 * for the columns they have in common, then to the table's own columns, and last to commonRole for
 * the row colours; the log table has no such shared columns. Texts and colours are looked up in
 * the current catalog and theme at each request, so the rows hold none. The keyOf methods decide
 * which rows the base model treats as the same across an update.
 */
#include "view/jobs/jobs_area_models.h"

#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/ui_texts.h"
#include "view/jobs/job_icons.h"

#include <QPainter>
#include <algorithm>
#include <optional>

namespace {

// Used for the expand icon and the cancel icon; the delete icon has its own size, 15.
constexpr int kIconButtonSize = 18;

// The stripe belongs to the position, not to the job: one row inserted above turns an even row
// into an odd one and changes its colour.
QColor rowColor(int row) {
    const bool dark = AppTheme::current().dark;
    if (dark)
        return row % 2 == 0 ? QColor(0x21, 0x21, 0x21) : QColor(0x42, 0x42, 0x42);
    return row % 2 == 0 ? QColor(0xFA, 0xFA, 0xFA) : QColor(0xF5, 0xF5, 0xF5);
}

// Roles every table answers the same way.
QVariant commonRole(int row, int role) {
    switch (role) {
    case Qt::BackgroundRole: return rowColor(row);
    case Qt::ForegroundRole: return AppTheme::current().onSurface;
    // An invalid QVariant leaves the role to the view's own default.
    default: return {};
    }
}

// The icon shows the change on offer, not the present state: an expanded row gets the minus sign,
// a collapsed one the plus.
QIcon expandIcon(bool expanded) {
    return jobIcons::tinted(expanded ? QStringLiteral("remove_circle") : QStringLiteral("add_circle"),
                            AppTheme::current().onSurface, kIconButtonSize);
}

QIcon typeIcon(const QString& label) { return jobIcons::typeIcon(label, AppTheme::current().onSurface); }

// Alignments are handed over as plain ints, because a QVariant takes an int directly and the flags
// would need converting at each use.
int centre() { return int(Qt::AlignCenter); }
int left() { return int(Qt::AlignLeft | Qt::AlignVCenter); }
int right() { return int(Qt::AlignRight | Qt::AlignVCenter); }

// The cells both job tables have: the expand button, the job type, source,
// destination, job id and the button at the end of a job row.
struct JobCells {
    // Column numbers in the table that asks, since the same cell sits elsewhere in each: the job
    // id is column 9 in Transferring and 10 in Completed. The struct is filled by position, so the
    // order of its fields must match both initialisers.
    int expand, job, source, destination, jobId, button;
    QString buttonIcon;
    int buttonIconSize;
    // A catalog method rather than its text: it is called at each request, so the static JobCells
    // of each table never hold a label in an old language.
    ColumnTitle buttonText;
};

// Has three kinds of answer. A value is the cell's content, an empty QVariant means the cell is
// settled and stays blank, and nullopt means the caller must go on with its own rules. Turning a
// nullopt into an empty QVariant would, for example, take the row colour away from that cell.
template <typename Row>
std::optional<QVariant> jobCell(const Row& r, int c, int role, const JobCells& cells) {
    const AppLocalizations& t = AppLocalizations::current();
    const bool text = role == Qt::DisplayRole || role == Qt::ToolTipRole;
    if (c == cells.source && text)
        return r.getSrcRemotePath();
    if (c == cells.destination && text)
        return r.getDstRemotePath();
    // Both text roles have returned above, so only alignment is left to answer; the other roles,
    // such as the background, go back to the caller.
    if (c == cells.source || c == cells.destination)
        return role == Qt::TextAlignmentRole ? QVariant(left()) : std::optional<QVariant>();
    if (c != cells.expand && c != cells.job && c != cells.jobId && c != cells.button)
        return std::nullopt;
    if (role == Qt::TextAlignmentRole)
        return centre();
    // A file row under a job repeats none of the job's type, id or buttons. Text and icons are
    // blanked here, before the code below can fill them in, while the colours still come from the
    // caller. Source and destination were answered earlier, so a file row does show those.
    if (r.isChild)
        return text || role == Qt::DecorationRole || role == Qt::AccessibleTextRole ? QVariant() : std::optional<QVariant>();
    if (c == cells.job) {
        // A job rclone was already running when the program started: its kind is not known.
        if (text && r.jobType == jobGroupTypeLabel(JobGroupType::none))
            return role == Qt::ToolTipRole ? t.jobFoundRunningTip() : t.jobFoundRunning();
        if (text)
            return uiText::jobType(r.jobType);
        if (role == Qt::DecorationRole)
            return typeIcon(r.jobType);
        return std::nullopt;
    }
    if (c == cells.jobId)
        return text ? QVariant(QString::number(r.jobId)) : std::optional<QVariant>();
    // From here on only the expand cell and the end button are left. Like the icon, the expand
    // label names the change on offer: an expanded row reads collapse().
    const QString label = c == cells.expand ? (r.isExpanded ? t.collapse() : t.expand()) : (t.*cells.buttonText)();
    if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
        return label;
    // These cells show only an icon; their label is reached through the tooltip and the accessible
    // text above.
    if (role == Qt::DisplayRole)
        return QVariant();
    if (role == Qt::DecorationRole)
        return c == cells.expand ? expandIcon(r.isExpanded)
                                 : jobIcons::tinted(cells.buttonIcon, AppTheme::current().onSurface, cells.buttonIconSize);
    return std::nullopt;
}

} // namespace

// Vertical headers get nothing, so rows are not numbered.
QVariant columnHeader(const ColumnTitle* titles, int count, int section, Qt::Orientation orientation, int role) {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return centre();
    if (role != Qt::DisplayRole)
        return {};
    // The null test must come before the call below, as calling through a null member pointer is
    // undefined behaviour. The expand column relies on it: its title is null and its header stays
    // empty.
    if (section < 0 || section >= count || !titles[section])
        return QString();
    return (AppLocalizations::current().*titles[section])();
}

// --- Transferring -----------------------------------------------------------------

QString TransferringModel::keyOf(const JobStatsItemContent& r) const {
    // Job 7 gets the key "7/j" and its file a.txt "7/f/a.txt", so a job row and its file rows
    // cannot be mistaken for each other. Should two rows share a key, splice() gives up on
    // comparing and replaces the whole range it was given.
    return QString::number(r.jobId) + (r.isChild ? QStringLiteral("/f/") + r.fileName : QStringLiteral("/j"));
}

QVariant TransferringModel::data(const QModelIndex& index, int role) const {
    // A valid index has no negative row, so only the upper end needs checking; it catches an index
    // that outlived its row.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const JobStatsItemContent& r = m_rows[index.row()];
    const int c = index.column();
    // Built once, at the first call. That works because it holds column numbers, an icon name and
    // a method pointer, nothing that changes with the row or the language.
    static const JobCells cells{Expand, Job, Source, Destination, JobId, Cancel, QStringLiteral("cancel"),
                                kIconButtonSize, &AppLocalizations::cancel};
    // Tested for presence, not content: an empty QVariant in it is a final answer too.
    if (const std::optional<QVariant> shared = jobCell(r, c, role, cells))
        return *shared;
    // Figures that are not live are not shown as if they were: no speed and
    // no time left, and the row says why.
    if (!r.live && (c == Speed || c == TimeLeft)) {
        // Only text roles are answered here; alignment and colours of the cell still come from the
        // code below.
        if (role == Qt::DisplayRole)
            return QStringLiteral("\u2014");
        if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
            return AppLocalizations::current().figuresNotLive();
    }
    // These columns keep showing the last figures they had; only their tooltip changes to say that
    // they are not live.
    if (!r.live && role == Qt::ToolTipRole && (c == Received || c == Percentage || c == Progress))
        return AppLocalizations::current().figuresNotLive();
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (c) {
        case Received: return r.receivedSize() + QStringLiteral("/ ") + r.displaySize();
        case Speed: return r.displaySpeedText();
        case Percentage: return r.displayPercentage();
        case TimeLeft: return r.getRemainingTime();
        // Progress ends up here, as it has no text: its value goes out under Qt::UserRole below
        // and ProgressBarDelegate draws it.
        default: return {};
        }
    }
    if (role == Qt::UserRole && c == Progress)
        return r.getProgress();
    // Sizes and speeds are set to the right so that figures line up from row to row.
    if (role == Qt::TextAlignmentRole)
        return c == Received || c == Speed ? right() : centre();
    return commonRole(index.row(), role);
}

// The order must follow the Column enum, as a title is found by its column number. An entry left
// out at the end would still compile: it would be null and give an empty header.
const ColumnTitle TransferringColumns::kTitles[ColumnCount] = {
    nullptr,                        &AppLocalizations::job,          &AppLocalizations::source,
    &AppLocalizations::destination, &AppLocalizations::receivedSize, &AppLocalizations::speed,
    &AppLocalizations::progress,    &AppLocalizations::percentage,   &AppLocalizations::timeLeft,
    &AppLocalizations::jobId,       &AppLocalizations::cancel};

// --- Completed --------------------------------------------------------------------

QString CompletedModel::keyOf(const TransferredJobContent& r) const { return r.rowKey; }

// The order of the checks matters: the spoken description comes first, since it holds for every
// column, then the shared cells, then the table's own. The error colour must be tested before
// commonRole, which would answer with the normal text colour.
QVariant CompletedModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const TransferredJobContent& r = m_rows[index.row()];
    const int c = index.column();
    // Each cell says which row it is and in what state, wherever the keys are in the row.
    if (role == Qt::AccessibleDescriptionRole) {
        const AppLocalizations& t = AppLocalizations::current();
        // The texts come from this same method under DisplayRole, so what is heard matches what is
        // shown. The nested calls end there, because DisplayRole never asks for a description.
        QStringList parts;
        if (r.isChild)
            parts << r.fileName;
        else
            parts << data(index.siblingAtColumn(Job), Qt::DisplayRole).toString() << r.getSrcRemotePath()
                  << r.getDstRemotePath();
        parts << data(index.siblingAtColumn(Status), Qt::DisplayRole).toString();
        if (!r.isChild)
            parts << (r.isExpanded ? t.rowExpanded() : t.rowCollapsed());
        // Empty parts are dropped so that the joined text has no ", " with nothing before or after
        // it.
        parts.removeAll(QString());
        return parts.join(QStringLiteral(", "));
    }
    static const JobCells cells{Expand, Job, Source, Destination, JobId, Delete, QStringLiteral("delete"), 15,
                                &AppLocalizations::delete_};
    if (const std::optional<QVariant> shared = jobCell(r, c, role, cells))
        return *shared;
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (c) {
        case Status:
            // A run the database refused is listed only until the program ends: said, with why.
            if (!r.isChild && !r.notStored.isEmpty()) {
                const AppLocalizations& t = AppLocalizations::current();
                // The usual status is worked out here and wrapped in the "not stored" text. An
                // unknown end outranks a failure, and a failure outranks running; success is what
                // remains.
                if (role == Qt::DisplayRole)
                    return t.runNotStoredStatus(r.endUnknown ? t.placeNotKnown()
                                                : r.failed   ? t.error()
                                                : r.running  ? t.running()
                                                             : t.success());
                const QString tip = t.runNotStoredTip(r.notStored);
                // For a failed run the reason comes first, then an empty line, then why the run
                // was not stored; otherwise the tooltip is the storage text alone.
                return r.failed && !r.failure.isEmpty() ? r.failure + QStringLiteral("\n\n") + tip : tip;
            }
            // The tooltip of a run that ended tells why it ended so when that is
            // known: rclone's reason, why its end is not known, or where its end was read.
            if (role == Qt::ToolTipRole && !r.isChild && !r.running && !r.failure.isEmpty())
                return r.failure;
            // A job whose status cannot be read is still watched: it has not succeeded (yet).
            if (r.statusUnknown()) {
                // The tooltip adds since when the status could not be read; the cell itself only
                // says that the job is still watched.
                if (role == Qt::ToolTipRole)
                    return AppLocalizations::current().jobStatusUnknownTip(formattedStartTime(r.statusUnknownSince));
                return AppLocalizations::current().jobStatusUnknownWatching();
            }
            // rclone runs it still: it has not succeeded (yet).
            if (r.isRunning())
                return AppLocalizations::current().running();
            // The stored words in the language in force; a file's own error as rclone gave it.
            if (r.isChild)
                return r.error.isEmpty() ? AppLocalizations::current().success() : r.error;
            // An end the program did not see is not known (its tooltip says why), not an error.
            if (r.endUnknown)
                return AppLocalizations::current().placeNotKnown();
            // Success is the last case on purpose: a job row gets here only when its status is
            // known, it is not running, its end is known and it did not fail. A new state needs
            // its check above this line, or it would read as success.
            return r.failed ? AppLocalizations::current().error() : AppLocalizations::current().success();
        case StartedAt: return r.getFormattedStartTime();
        case TimeSpent: return r.isChild ? QString() : r.timeSpent;
        case Files:
            // rclone keeps only its latest transfers: the list below says so.
            if (role == Qt::ToolTipRole && r.filesListed >= 0)
                return AppLocalizations::current().transferredItemsPartial(int(r.filesListed), int(r.filesDone));
            // Also the tooltip when filesListed is negative, which skips the note about a partial
            // list.
            return r.getFiles();
        case Size:
        case Speed:
            // Figures rclone never gave are said to be not known.
            if (role == Qt::ToolTipRole && !r.bytesKnown)
                return AppLocalizations::current().runFiguresNotRead();
            // Without known bytes only the tooltip changes; the cell text still comes from these
            // two calls.
            return c == Size ? r.displaySize() : r.displaySpeedText();
        default: return {};
        }
    }
    // Only the Status cell turns to the error colour; the rest of the row keeps the normal one.
    if (role == Qt::ForegroundRole && c == Status && r.statusIsError())
        return AppTheme::current().error;
    if (role == Qt::TextAlignmentRole)
        return c == Files || c == Size || c == Speed ? right() : centre();
    return commonRole(index.row(), role);
}

// As in the Transferring table, the order must follow the enum, and the null first entry leaves
// the expand column without a title.
const ColumnTitle CompletedColumns::kTitles[ColumnCount] = {
    nullptr,                   &AppLocalizations::job,       &AppLocalizations::source,    &AppLocalizations::destination,
    &AppLocalizations::status, &AppLocalizations::startedAt, &AppLocalizations::timeSpent,
    &AppLocalizations::files,  &AppLocalizations::size,      &AppLocalizations::speed,
    &AppLocalizations::jobId,  &AppLocalizations::delete_};

// --- Log --------------------------------------------------------------------------

QString JobStateLogModel::keyOf(const JobStateLogItem& r) const {
    // Log entries have no id of their own, so nearly the whole entry serves as key, with the time
    // in milliseconds. An entry that differs in one of these fields therefore counts as a new row,
    // not as a change to an old one. Two entries alike in all of them share a key, and splice()
    // then replaces the range instead of comparing it.
    return QString::number(r.time.toMSecsSinceEpoch()) + QLatin1Char('/') + r.level + QLatin1Char('/') + r.jobType +
           QLatin1Char('/') + QString::number(int(r.status)) + QLatin1Char('/') + QString::number(int(r.kind)) +
           QLatin1Char('/') + QString::number(r.rcloneJobId) + QLatin1Char('/') + r.subject + QLatin1Char('/') +
           r.message;
}

// The kind is looked at before the status, because the special kinds have sentences of their own.
// For an ended run, anything but success reads as failed, an exception included. A start that did
// not succeed matches none of the special cases and gets the general text for its status.
QString JobStateLogModel::outcomeText(const JobStateLogItem& item) {
    const AppLocalizations& t = AppLocalizations::current();
    // The operation in the language in force; an internal call keeps its own name.
    const QString operation = uiText::jobType(item.jobType);
    if (item.kind == JobStateLogKind::runEnded)
        return item.status == OperationStatus::success ? t.runEndedSuccess(operation, item.subject)
                                                       : t.runEndedFailed(operation, item.subject);
    if (item.kind == JobStateLogKind::runNotStored)
        return t.runRecordNotStored(item.subject);
    if (item.kind == JobStateLogKind::historyNotStored)
        return t.runHistoryNotStored(item.subject);
    if (item.kind == JobStateLogKind::runStarted && item.status == OperationStatus::success)
        return t.operationStarted(operation);
    switch (item.status) {
    case OperationStatus::success: return t.operationSuccess(operation);
    case OperationStatus::failed: return t.operationFail(operation);
    case OperationStatus::exception: return t.operationError(operation);
    }
    // Reached only by a status other than the three above, which then gives an empty message.
    return {};
}

QString JobStateLogModel::detailsText(const JobStateLogItem& item) {
    // A started job is named in words, never by rclone's raw answer.
    if (item.kind == JobStateLogKind::runStarted)
        return AppLocalizations::current().rcloneJobNumber(item.rcloneJobId);
    return item.message;
}

// Message and Details are not stored texts but are put together at each request by the two static
// methods above.
QVariant JobStateLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const JobStateLogItem& r = m_rows[index.row()];
    const int c = index.column();
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (c) {
        case Time: return logTimeText(r.time);
        case EventType: return r.level;
        case JobType: return uiText::jobType(r.jobType);
        case Message: return outcomeText(r);
        case Details: return detailsText(r);
        default: return {};
        }
    }
    // A cell is heard with its row: the row's other texts follow its own
    // ("INFO" with when, which job and what happened).
    if (role == Qt::AccessibleDescriptionRole) {
        QStringList parts;
        // Details is not in the list, so its text is never added to another cell's description.
        // The EventType cell, for example, is described by time, job type and message, while a
        // Details cell gets all four.
        for (int other : {Time, EventType, JobType, Message})
            if (other != c)
                parts << data(index.siblingAtColumn(other), Qt::DisplayRole).toString();
        parts.removeAll(QString());
        return parts.join(QStringLiteral(", "));
    }
    // The date itself, so that sorting follows time and not the letters of the formatted text.
    // Other columns have no value under this role.
    if (role == kSortRole && c == Time)
        return r.time;
    if (role == Qt::TextAlignmentRole)
        return (c == Time || c == Details) ? left() : centre();
    return commonRole(index.row(), role);
}

// One title for each column in enum order; here no entry is null, so each header has a text.
const ColumnTitle JobStateLogColumns::kTitles[ColumnCount] = {&AppLocalizations::time, &AppLocalizations::eventType,
                                                              &AppLocalizations::jobType, &AppLocalizations::message,
                                                              &AppLocalizations::details};

// --- Progress bar -----------------------------------------------------------------

void ProgressBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The base class's paint() is not called, so the row's stripe has to be filled in here, or
    // this cell would lack it.
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.isValid())
        painter->fillRect(option.rect, background.value<QColor>());
    // Keeps the filled part inside the bar: 1.2 is drawn as full and a negative value as empty. A
    // missing value converts to 0.
    const double progress = std::clamp(index.data(Qt::UserRole).toDouble(), 0.0, 1.0);
    // Leaves 10 pixels at each side and centres a thin bar. In a cell 40 high, 40 / 2 - 3 = 17 is
    // taken off above and below, which leaves 6; an odd height such as 41 leaves 7.
    const QRect bar = option.rect.adjusted(10, option.rect.height() / 2 - 3, -10, -(option.rect.height() / 2 - 3));
    const AppTheme& t = AppTheme::current();
    // The view uses the same painter for other cells, so the hint, pen and brush set below must be
    // undone by restore().
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // The pale track is drawn over the full width first, and the filled part then goes on top of
    // it.
    painter->setBrush(AppTheme::withOpacity(t.primary, 0.2));
    painter->drawRoundedRect(bar, 3, 3);
    if (progress > 0) {
        QRect filled = bar;
        // A transfer that has begun shows at least one pixel: with a bar 110 wide, 0.005 gives
        // int(0.55) = 0, raised to 1, while 0.5 gives 55. At exactly 0 the test above leaves only
        // the track.
        filled.setWidth(std::max(1, int(bar.width() * progress)));
        painter->setBrush(t.primary);
        painter->drawRoundedRect(filled, 3, 3);
    }
    painter->restore();
}
