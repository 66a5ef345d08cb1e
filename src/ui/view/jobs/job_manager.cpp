/*
 * Shows the saved jobs as a sortable table with buttons to add, edit, duplicate, delete, try and
 * run them. Job::getAll fills m_all, updateRows makes the visible rows of it, and a sort proxy
 * stands between model and table, so a view index goes through mapToSource before it names a model
 * row. Clicks and activating keys meet in activateCell, which opens something of the row or
 * selects its job through tapRow. The selection is kept twice: m_selectedId colours the row, and
 * the copy m_selected is what the buttons act on; readJobs clears both.
 */
#include "view/jobs/job_manager.h"

#include "controller/connection_controller.h"
#include "controller/task_scheduler.h"
#include "controller/fetch_remote_list.h"
#include "controller/job_transfer.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/job_state_log.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "theme/app_theme.h"
#include "view/components/accessible_names.h"
#include "view/components/table_announcer.h"
#include "view/components/component_util.h"
#include "view/components/current_cell_delegate.h"
#include "util/alert_provider.h"
#include "util/analytics/usage_data_collector.h"
#include "util/dlg_util.h"
#include "util/filesize_formatter.h"
#include "util/location_text.h"
#include "util/log.h"
#include "util/schedule.h"
#include "view/components/busy_indicator.h"
#include "view/components/component_util.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_draggable_dlg.h"
#include "view/components/custom_filled_button.h"
#include "view/components/dialog_host.h"
#include "view/components/ui_icons.h"
#include "view/jobs/job_file_exchange.h"
#include "view/jobs/job_history_dlg.h"
#include "view/jobs/job_icons.h"
#include "view/jobs/job_run_button.h"
#include "view/jobs/sync_run_actions.h"
#include "view/mount_and_sync/scheduling_widget.h"
#include "view/mount_and_sync/sync_job_dlg.h"
#include "view/remote/remote_icon.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Leaves room for the two lines of the name cell: the title, a gap of 4 and the remote icons below
// it.
constexpr int kRowHeight = 70;
constexpr int kScheduleIcon = 24;
constexpr int kRemoteIcon = 30;

// A row that the name and source columns treat as a parent: its list text is present and not empty.
bool listsChildren(const Job& j) { return !j.anotherAddTargetList().value_or(QString()).isEmpty(); }

// Blank for a job without list text even when it has a source, while destinationText fills its
// cell for such a job too.
QString sourceText(const Job& j) {
    if (!j.srcRemote() || !listsChildren(j))
        return {};
    return placeText(*j.srcRemote(), j.srcPath().value_or(QString()));
}

QString destinationText(const Job& j) {
    if (!j.dstRemote())
        return {};
    return placeText(*j.dstRemote(), j.dstPath().value_or(QString()));
}

// The local icon stands in for three cases: no name, a name for which no remote item is found, and
// an item whose image is null.
QImage remoteImage(const std::optional<QString>& name, qreal dpr) {
    const RemoteItemPtr item = name ? FetchRemoteList::instance().getRemoteItem(*name) : RemoteItemPtr();
    QImage img = item ? remoteIconImage(*item, kRemoteIcon, dpr) : QImage();
    return img.isNull() ? localIconImage(kRemoteIcon, dpr) : img;
}

void logEvent(const char* name) { UsageDataCollector::instance().logEvent(QString::fromLatin1(name)); }

// Local time with fields of fixed width, so comparing two such texts as strings also compares
// their times. duplicateJob passes it along for the copy.
QString nowRowTime() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

} // namespace

// --- model ------------------------------------------------------------------------

int JobManagerModel::columnWidth(int column) {
    // Indexed by column; another index gives 0. fitColumns starts from these widths, widens them
    // to the heading where that needs more, and passes over the name's entry because that column
    // takes what is left.
    static const int widths[ColumnCount] = {40, 230, 180, 150, 150, 150, 150, 70};
    return column >= 0 && column < ColumnCount ? widths[column] : 0;
}

// Everything is exchanged inside one model reset, after which the table has no current cell;
// eventFilter puts the keyboard's cell back by job id. m_upcoming is filled in step with m_rows,
// one entry for a row, so the next runs are worked out once for `now` and not on every paint.
void JobManagerModel::setRows(QList<Job> rows, QList<Job> all, QSet<qint64> expanded, const QDateTime& now) {
    beginResetModel();
    m_rows = std::move(rows);
    m_all = std::move(all);
    m_expanded = std::move(expanded);
    m_upcoming.clear();
    for (const Job& j : m_rows)
        m_upcoming << jobList::upcomingRun(j, now);
    endResetModel();
}

// -1 stands for no selected job. An empty table has no last cell to name in the signal, hence the
// check. The whole table is reported because both the row that loses the colour and the one that
// gets it must be painted again.
void JobManagerModel::setSelectedId(qint64 id) {
    m_selectedId = id;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::BackgroundRole});
}

// The first switch answers the roles that need no content of a particular column, the second goes
// by column. A role that a column does not know gives an invalid QVariant, and the view then uses
// its own default.
QVariant JobManagerModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Job& j = m_rows[index.row()];
    const int c = index.column();
    const AppLocalizations& t = AppLocalizations::current();
    const AppTheme& theme = AppTheme::current();
    switch (role) {
    case JobIdRole: return j.id().value_or(-1);
    case Qt::AccessibleDescriptionRole: {
        // Each cell says which job its row is and in what state, wherever the keys are in the row.
        QStringList parts{j.title().value_or(QString()), sourceText(j), destinationText(j)};
        // A job without an id never equals a number, and the test for >= 0 keeps the -1 of
        // "nothing selected" from matching a row.
        if (j.id() == m_selectedId && m_selectedId >= 0)
            parts << t.selected();
        if (jobList::hasChildList(j))
            parts << (j.id() && m_expanded.contains(*j.id()) ? t.rowExpanded() : t.rowCollapsed());
        // A job with a title and a destination but no source is joined as two parts, not as three
        // with an empty one in the middle.
        parts.removeAll(QString());
        return parts.join(QStringLiteral(", "));
    }
    case Qt::BackgroundRole:
        return j.id() == m_selectedId && m_selectedId >= 0 ? QVariant(AppTheme::withOpacity(theme.primary, 0.2)) : QVariant();
    case Qt::ForegroundRole: return theme.onSurface;
    case Qt::TextAlignmentRole:
        return c == Expand || c == Created || c == History ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    default: break;
    }
    switch (c) {
    case Expand:
        if (!jobList::hasChildList(j)) {
            // Nothing to open: the cell is named by its job, never heard as ''.
            if (role == Qt::AccessibleTextRole)
                return j.title().value_or(QString());
            return {};
        }
        if (role == Qt::DecorationRole)
            return uiIcon(j.id() && m_expanded.contains(*j.id()) ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"), theme.onSurface);
        if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
            return j.id() && m_expanded.contains(*j.id()) ? t.collapse() : t.expand();
        if (role == ClickableRole)
            return true;
        return {};
    case JobName: {
        // The title is shown just on rows that list children. SortRole below does not ask for
        // that, so a row with a blank name cell still takes its place by its title.
        const bool drawn = listsChildren(j) && j.title();
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
            return drawn ? j.title().value_or(QString()) : QString();
        if (role == SortRole)
            return j.title().value_or(QString());
        if (role == ScheduledRole)
            return drawn && jobList::isScheduled(j);
        if (role == IconsRole && drawn) {
            // An entry is a kind and a name joined by a colon, which paint() takes apart again.
            // The order is the order of drawing: source, an arrow for types 7 and 8, the job's own
            // destination, then one for each job that childrenOf returns. Type 7 with two children
            // gives src, arrow, dst, dst, dst.
            QVariantList icons{QStringLiteral("src:") + j.srcRemote().value_or(QString())};
            if (j.type() == 7)
                icons << QStringLiteral("arrow:arrow_forward");
            else if (j.type() == 8)
                icons << QStringLiteral("arrow:swap_horiz");
            icons << QStringLiteral("dst:") + j.dstRemote().value_or(QString());
            for (const Job& child : jobList::childrenOf(j, m_all))
                icons << QStringLiteral("dst:") + child.dstRemote().value_or(QString());
            return icons;
        }
        return {};
    }
    case Source:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == SortRole)
            return sourceText(j);
        return {};
    case Destination:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == SortRole)
            return destinationText(j);
        return {};
    case Upcoming: {
        // m_upcoming has as many entries as m_rows, so the row check at the top covers this access
        // too.
        const jobList::UpcomingRun& next = m_upcoming[index.row()];
        if (role == Qt::DisplayRole) {
            if (next.kind == jobList::UpcomingRun::Kind::unscheduled)
                return t.unscheduled();
            return next.kind == jobList::UpcomingRun::Kind::at ? next.time.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
        }
        // Underlined like a link, as activateCell opens the schedule from this cell. ClickableRole
        // below holds under the same condition; change the two together.
        if (role == Qt::FontRole && next.kind == jobList::UpcomingRun::Kind::at) {
            QFont f;
            f.setUnderline(true);
            return f;
        }
        if (role == ClickableRole)
            return next.kind == jobList::UpcomingRun::Kind::at;
        // Both branches give a qint64, so the proxy compares numbers and not texts. Taking the
        // kind off the maximum gives the kinds without a time values of their own, far beyond the
        // milliseconds of any real run.
        if (role == SortRole)  // unscheduled and never after every run
            return next.kind == jobList::UpcomingRun::Kind::at ? next.time.toMSecsSinceEpoch()
                                                               : std::numeric_limits<qint64>::max() - int(next.kind);
        return {};
    }
    case LastExecution:
        // The sort key is the shown text itself, so rows that read the same count as equal.
        if (role == Qt::DisplayRole || role == SortRole)
            return jobList::withoutSeconds(j.lastExecution());
        return {};
    case Created:
        if (role == Qt::DisplayRole || role == SortRole)
            return jobList::withoutSeconds(j.created());
        return {};
    case History:
        if (role == Qt::DecorationRole)
            return jobIcons::tinted(QStringLiteral("history"), theme.onSurface, 18);
        if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
            return t.history();
        if (role == ClickableRole)
            return true;
        return {};
    default: return {};
    }
}

// Alignment follows the same columns as in data(), so that a heading stands over its cells. The
// Expand column has no case below and gets an empty title.
QVariant JobManagerModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return section == Expand || section == Created || section == History ? int(Qt::AlignCenter)
                                                                              : int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    const AppLocalizations& t = AppLocalizations::current();
    switch (section) {
    case JobName: return t.jobName();
    case Source: return t.source();
    case Destination: return t.destination();
    case Upcoming: return t.upcomingSchedule();
    case LastExecution: return t.lastExecution();
    case Created: return t.createdAt();
    case History: return t.history();
    default: return QString();
    }
}

// --- the name cell ----------------------------------------------------------------

QRect JobNameDelegate::scheduleIconRect(const QRect& cell) {
    // paint() draws the calendar here and activateCell tests the click against the same rectangle;
    // with separate sums the icon and its click area would drift apart. A cell at x 40, y 0 and 70
    // high has its centre at y 34, which puts the icon at x 46, y 22.
    return QRect(cell.left() + 6, cell.center().y() - kScheduleIcon / 2, kScheduleIcon, kScheduleIcon);
}

// Draws the whole cell without the base class, so the colour of the selected row has to be filled
// in here as well. An optional calendar stands at the left; beside it come the title and, under
// that, the row of remote icons.
void JobNameDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.isValid())
        painter->fillRect(option.rect, background.value<QColor>());
    const QString title = index.data(Qt::DisplayRole).toString();
    const QVariantList icons = index.data(JobManagerModel::IconsRole).toList();
    // Such a row keeps just its background. The return comes before save(), so there is nothing to
    // restore.
    if (title.isEmpty() && icons.isEmpty())
        return;
    const AppTheme& theme = AppTheme::current();
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The view uses one painter for many cells: without save and restore the pen and font set here
    // would carry over to the cells painted next.
    painter->save();
    int x = option.rect.left() + 6;
    if (index.data(JobManagerModel::ScheduledRole).toBool()) {
        const QRect r = scheduleIconRect(option.rect);
        jobIcons::tinted(QStringLiteral("calendar"), theme.primary, kScheduleIcon).paint(painter, r);
        // QRect::right() is left + width - 1, so with a calendar the text starts 37 pixels into
        // the cell (6 + 23 + 8) and not at 6.
        x = r.right() + 8;
    }
    const QFontMetrics fm(option.font);
    // Title, gap and icons are centred as one block. With a font 16 pixels high the block takes 16
    // + 4 + 30 = 50, so the title begins 25 above the middle.
    const int top = option.rect.center().y() - (fm.height() + 4 + kRemoteIcon) / 2;
    painter->setPen(theme.onSurface);
    painter->setFont(option.font);
    painter->drawText(QRect(x, top, option.rect.right() - x - 4, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      fm.elidedText(title, Qt::ElideRight, option.rect.right() - x - 4));
    int ix = x;
    const int iy = top + fm.height() + 4;
    for (const QVariant& v : icons) {
        // An icon that would cross the right edge is left out with those after it, so a job with
        // many destinations shows as many as the column has room for.
        if (ix + kRemoteIcon > option.rect.right())
            break;
        const QString iconKey = v.toString();
        // Takes all that follows the first colon, so a name with a colon of its own stays whole.
        const QString name = iconKey.section(QLatin1Char(':'), 1);
        const QRect r(ix, iy, kRemoteIcon, kRemoteIcon);
        if (iconKey.startsWith(QStringLiteral("arrow:"))) {
            // Drawn 20 pixels wide in the middle of its 30-pixel place, so the arrow looks lighter
            // than the remotes on both sides.
            uiIcon(name, theme.onSurface).paint(painter, r.adjusted(5, 5, -5, -5));
        } else {
            const QImage img = remoteImage(name, dpr);
            painter->drawImage(r, img);
        }
        ix += kRemoteIcon + 4;
    }
    painter->restore();
}

// --- the window -------------------------------------------------------------------

JobManager::JobManager(SyncJobDlgActions editorActions, JobFileExchange jobFiles, QWidget* parent)
    : QWidget(parent), m_editorActions(std::move(editorActions)), m_jobFiles(std::move(jobFiles)) {
    setObjectName(QStringLiteral("jobManager"));
    // Read as the window is built. updateRows filters the rows by this name and duplicateJob
    // passes it on for the copy. Without a selected connection the name keeps its initial value.
    const ConnectionInfoPtr connection = ConnectionController::instance().selectedConnection();
    if (connection)
        m_connectionName = connection->displayName;
    m_focusedDay = QDate::currentDate();

    m_model = new JobManagerModel(this);
    m_sorted = new QSortFilterProxyModel(this);
    m_sorted->setSourceModel(m_model);
    m_sorted->setSortRole(JobManagerModel::SortRole);
    // Rows are ordered by the sort() call in the heading's handler below. A changed cell, such as
    // the new background when a job is selected, does not make the proxy sort again.
    m_sorted->setDynamicSortFilter(false);
    m_table = new components::AnnouncedTable;  // its cells told by announceCurrentCell below
    m_table->setTabKeyNavigation(false); // Tab leaves the table; arrows move within
    m_table->setObjectName(QStringLiteral("jobManagerTable"));
    {
        // The rows stand on the theme's field colour, not the toolkit's white.
        const AppTheme& theme = AppTheme::current();
        QPalette pal = m_table->palette();
        pal.setColor(QPalette::Base, theme.dark ? QColor(0x2C, 0x2C, 0x2C) : QColor(Qt::white));
        pal.setColor(QPalette::Text, theme.onSurface);
        m_table->setPalette(pal);
    }
    m_table->setAccessibleName(AppLocalizations::current().jobs());
    m_table->setModel(m_sorted);
    m_table->setItemDelegate(new CurrentCellDelegate(m_table));  // the current cell outlined, its text readable
    m_table->setItemDelegateForColumn(JobManagerModel::JobName, new JobNameDelegate(m_table));
    // The table's own selection is switched off because the selected job lives in the model and
    // shows through BackgroundRole. The current cell just marks where the keys are, and the two
    // can be on different rows.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::StrongFocus);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setCursor(Qt::PointingHandCursor);
    m_table->setIconSize(QSize(24, 24));
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(false);
    components::themeHeader(header);
    fitColumns();
    // Columns 2 to 7 sort; the window sets no order of its own.
    connect(header, &QHeaderView::sectionClicked, this, [this, header](int section) {
        if (section == JobManagerModel::Expand || section == JobManagerModel::History)
            return;
        // The first click on a heading sorts upward, the next on the same one downward, the third
        // upward again. The indicator has to be visible for its state to count: before the first
        // click it is hidden, and the section and order it holds by then come from no sort.
        const Qt::SortOrder order = header->isSortIndicatorShown() && header->sortIndicatorSection() == section &&
                                            header->sortIndicatorOrder() == Qt::AscendingOrder
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        header->setSortIndicatorShown(true);
        header->setSortIndicator(section, order);
        m_sorted->sort(section, order);
    });
    connect(m_table, &QTableView::clicked, this, &JobManager::onClicked);
    // The keyboard: the selection follows the arrows (a click selects by its own rule).
    m_table->installEventFilter(this);
    // Mouse presses and resizes reach the viewport and keys reach the table, so the filter has to
    // sit on both.
    m_table->viewport()->installEventFilter(this);
    // resizeSection() in fitColumns emits this signal too; m_fittingColumns tells that from a
    // border dragged by the user. After one drag a change of the viewport's size no longer refits
    // the columns.
    connect(m_table->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (!m_fittingColumns)
            m_columnsSizedByUser = true;
    });
    // Selects for the keyboard alone. A mouse press clears m_keyboardMoves before the current cell
    // changes, so a click on the history cell opens the history without selecting the row. On a
    // child row nothing happens and the job chosen before stays selected.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (!m_keyboardMoves || !current.isValid())
            return;
        const QModelIndex source = m_sorted->mapToSource(current);
        if (source.isValid() && !jobList::isChild(m_model->job(source.row())))
            tapRow(source.row());
    });
    // A screen reader hears the job under the keys, its state, and a row that opens or closes.
    components::announceCurrentCell(m_table, [this](const QModelIndex& current) {
        const QModelIndex source = m_sorted->mapToSource(current);
        if (!source.isValid())
            return components::AnnouncedRow{};
        const Job& j = m_model->job(source.row());
        // The two states stay unset where they do not apply: a row with no child list is neither
        // open nor closed, and a child row is neither selected nor unselected.
        components::AnnouncedRow row{QString::number(j.id().value_or(-1)), std::nullopt, std::nullopt};
        if (jobList::hasChildList(j))
            row.expanded = j.id() && m_expanded.contains(*j.id());
        if (!jobList::isChild(j))
            row.selected = j.id() && *j.id() == m_selectedId;
        return row;
    });

    m_stack = new QStackedWidget;
    m_stack->setObjectName(QStringLiteral("jobListStack"));
    // Has to stay the first page, because refreshJobs shows it by the number 0. The other two
    // pages are reached through their pointers.
    m_stack->addWidget(new BusyIndicator);
    m_stack->addWidget(m_table);
    m_unreadable = new QLabel;
    m_unreadable->setObjectName(QStringLiteral("jobsUnreadable"));
    m_unreadable->setAlignment(Qt::AlignCenter);
    m_unreadable->setWordWrap(true);
    // The text includes the database's own error message; as plain text, any markup in it is shown
    // and not interpreted.
    m_unreadable->setTextFormat(Qt::PlainText);
    // What could not be read is read out as the page appears.
    components::markAsAlert(m_unreadable);
    m_stack->addWidget(m_unreadable);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    box->addWidget(m_stack, 1);
    box->addWidget(buildActions());
    // The buttons take the theme's text colour (they were made before this
    // connection, so they take it first); those that need a job stay grey without one.
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &JobManager::updateSelectionLook);
    // kWidth wide where the window has room; in a smaller window the dialog
    // takes the window's width and the table scrolls sideways.
    setMinimumSize(600, 240);

    // Finished runs change the last executions: the list is read again.
    connect(&CoreTransferredNotifier::instance(), &CoreTransferredNotifier::changed, this, [this] {
        if (m_stack->currentWidget() == m_unreadable) {  // read again: the list may come now
            readJobs();
            return;
        }
        // Not readJobs(), which would clear the selection: a run that ends must not take away the
        // job the user has just chosen. When this read fails the rows stay as they are, with no
        // message.
        const DbResult<QList<Job>> all = Job::getAll();
        if (all.ok()) {
            m_all = all.value();
            updateRows();
        }
    });
    // Comes last, as it needs the stack, the message label and the buttons made above. The
    // jobsRead signal of this first read goes out before a caller has had a chance to connect to
    // it.
    readJobs();
}

// Makes the row of buttons under the table. They are kept in m_actions by the short names given
// here, and updateSelectionLook looks them up by the same names, so a renamed button has to be
// renamed there too.
QWidget* JobManager::buildActions() {
    const AppLocalizations& l = AppLocalizations::current();
    auto* row = new QWidget;
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    // A stretch before each button, with the extra ones around the divider and at the end, spreads
    // the row over the window's width.
    const auto add = [this, box](const QString& name, const QString& text, std::function<void()> onPressed) {
        auto* b = new CustomFilledButton(std::move(onPressed), text);
        b->setObjectName(name + QStringLiteral("Button"));
        b->setAccessibleName(text);
        m_actions.insert(name, b);
        box->addStretch();
        box->addWidget(b);
    };
    add(QStringLiteral("add"), l.addJob(), [this] { addJob(); });
    add(QStringLiteral("edit"), l.editJob(), [this] { editJob(); });
    add(QStringLiteral("duplicate"), l.duplicate(), [this] { duplicateJob(); });
    add(QStringLiteral("delete"), l.delete_(), [this] { deleteJob(); });
    box->addStretch();
    auto* divider = new QWidget;
    divider->setFixedSize(1, 20);
    divider->setStyleSheet(QStringLiteral("background: #9E9E9E;"));
    box->addWidget(divider);
    add(QStringLiteral("dryRun"), l.dryRun(), [this] { dryRun(); });
    // Gets functions and not values, so that what it asks for is the selection and the job list of
    // that moment. Copies would be out of date after the next click or read.
    m_run = new JobRunButton([this] { return m_selected; }, [this] { return m_all; }, &JobStateLogNotifier::instance());
    m_run->setObjectName(QStringLiteral("runButton"));
    box->addStretch();
    box->addWidget(m_run);
    box->addStretch();
    // Called once m_run exists, so that this first pass reaches it too. Nothing is selected yet,
    // so the buttons that need a job start grey.
    updateSelectionLook();
    return row;
}

// Null for a name that was not added. The run button is held in m_run and is not found here.
CustomFilledButton* JobManager::actionButton(const QString& name) const { return m_actions.value(name); }

// Reads all jobs anew and drops the selection, since m_selected is a copy that may not match the
// stored job after an edit or a deletion. jobsRead goes out after a failed read as well, so
// whoever waits for it is released either way.
void JobManager::readJobs() {
    const DbResult<QList<Job>> all = Job::getAll();
    m_selected.reset();
    m_selectedId = -1;
    if (!all.ok()) {
        // Jobs that could not be read are not "no jobs": said where the list
        // would be, and nothing is offered to act on.
        appLogError(QStringLiteral("Failed to read the jobs: ") + all.error());
        m_unreadable->setText(AppLocalizations::current().jobsUnreadable(all.error()));
        m_stack->setCurrentWidget(m_unreadable);
        updateSelectionLook();
        emit jobsRead();
        return;
    }
    m_all = all.value();
    m_stack->setCurrentWidget(m_table);
    updateRows();
    emit jobsRead();
}

// The busy page is put up and the read is left to a later turn of the event loop, so the caller
// returns before the database is asked. With `this` as its context the timer does nothing once the
// window has been destroyed.
void JobManager::refreshJobs() {
    m_stack->setCurrentIndex(0);
    QTimer::singleShot(0, this, &JobManager::readJobs);
}

// The way from m_all to the table, without a database read: call it after m_all or m_expanded has
// changed. The next runs are worked out again from the current time. The rows go in before the
// selected id, so that the id is matched against the new rows.
void JobManager::updateRows() {
    m_model->setRows(jobList::visibleRows(m_all, m_connectionName, m_expanded), m_all, m_expanded,
                     QDateTime::currentDateTime());
    m_model->setSelectedId(m_selectedId);
    updateSelectionLook();
}

// Greys the text of the buttons that need a job but does not disable them. They can still be
// pressed, which is why their handlers return early when m_selected is empty. Call it whenever the
// selection or the theme changes.
void JobManager::updateSelectionLook() {
    const QColor grey = AppTheme::withOpacity(AppTheme::current().onSurface, 0.38);
    for (const QString& name : {QStringLiteral("edit"), QStringLiteral("duplicate"), QStringLiteral("delete"), QStringLiteral("dryRun")}) {
        CustomFilledButton* b = m_actions.value(name);
        if (!b)
            continue;
        // Through the palette: a style sheet set on the label and taken off
        // again left the grey behind where the window's style sheet reaches
        // the widgets' palettes (as it does in the program).
        if (auto* label = qobject_cast<QLabel*>(b->child()))
            components::setTextColor(label, m_selected ? AppTheme::current().onSurface : grey);
    }
    if (m_run)
        m_run->refresh();
}

// The index comes from the view and is still one of the proxy's; activateCell maps it.
void JobManager::onClicked(const QModelIndex& proxyIndex) { activateCell(proxyIndex, true); }

// True ends the event here, as for Space, Return, Enter and Delete. False hands it on, so that the
// table moves the current cell for the arrows and the currentChanged handler can select the job.
bool JobManager::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_table->viewport() && e->type() == QEvent::MouseButtonPress)
        m_keyboardMoves = false;
    // Until the user sizes a column, the name column takes what the others leave.
    if (watched == m_table->viewport() && e->type() == QEvent::Resize && !m_columnsSizedByUser)
        fitColumns();
    if (watched != m_table || e->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, e);
    auto* key = static_cast<QKeyEvent*>(e);
    // Set before the table sees the key, since the currentChanged signal that an arrow sets off
    // already asks for it.
    m_keyboardMoves = true;
    // With Ctrl, Alt or Meta held, the key goes on to the table and does not activate or delete
    // anything. Shift is not in the mask, so Shift+Return acts like Return.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (key->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const QModelIndex current = m_table->currentIndex();
        if (!current.isValid())
            return true;
        // The rows are read again by some actions: the keyboard stays on the same cell.
        const QModelIndex source = m_sorted->mapToSource(current);
        // Id and column are taken before the cell is activated: activating can reset the model,
        // and the old index then leads nowhere.
        const std::optional<qint64> id = source.isValid() ? m_model->job(source.row()).id() : std::nullopt;
        const int column = current.column();
        activateCell(current, false);
        // Opening a row with Space resets the model and leaves no current cell. The job is found
        // again by its id, wherever its row is now, and the same column becomes current. As
        // m_keyboardMoves is still set, this also selects the job unless it is a child. A job
        // without an id, or one no longer listed, leaves the table without a current cell.
        if (!m_table->currentIndex().isValid() && id) {
            for (int r = 0; r < m_model->rowCount(); ++r) {
                if (m_model->job(r).id() == id) {
                    m_table->setCurrentIndex(m_sorted->mapFromSource(m_model->index(r, column)));
                    break;
                }
            }
        }
        return true;
    }
    // Acts on the selected job and not on the current cell: with the keys on a child row, that is
    // the job selected before. The question in deleteJob names it.
    case Qt::Key_Delete:
        deleteJob();
        return true;
    default: return false;
    }
}

// Does what the cell offers. Opening a row, its history or its schedule returns early and leaves
// the selection alone; all else breaks out of the switch and selects the job, so the blank expand
// cell of a job without children still selects. `atPointer` is true for a mouse click and false
// for a key, when the cursor may be anywhere and must not decide.
void JobManager::activateCell(const QModelIndex& proxyIndex, bool atPointer) {
    const QModelIndex index = m_sorted->mapToSource(proxyIndex);
    if (!index.isValid())
        return;
    const int row = index.row();
    switch (index.column()) {
    case JobManagerModel::Expand:
        if (jobList::hasChildList(m_model->job(row))) {
            toggleExpand(row);
            return;
        }
        break;
    case JobManagerModel::History: showHistory(row); return;
    case JobManagerModel::Upcoming:
        if (m_model->upcoming(row).kind == jobList::UpcomingRun::Kind::at) {
            showSchedule(row);
            return;
        }
        break;
    case JobManagerModel::JobName:
        // ScheduledRole is false where the name is not drawn, so a blank name cell has no hidden
        // spot that opens a schedule.
        if (atPointer && index.data(JobManagerModel::ScheduledRole).toBool()) {
            const QRect cell = m_table->visualRect(proxyIndex);
            // visualRect() gives viewport coordinates, so the cursor's screen position is brought
            // into the same system before the two are compared.
            const QPoint at = m_table->viewport()->mapFromGlobal(QCursor::pos());
            if (JobNameDelegate::scheduleIconRect(cell).contains(at)) {
                showSchedule(row);
                return;
            }
        }
        break;
    default: break;
    }
    tapRow(row);
}

// Selects the job of a model row; `row` does not count in the sorted view. A child row is refused,
// so the buttons work on a parent job alone. The new selection is shown by the model and by the
// buttons, hence the two calls at the end.
void JobManager::tapRow(int row) {
    if (row < 0 || row >= m_model->rowCount())
        return;
    const Job& job = m_model->job(row);
    if (jobList::isChild(job))
        return;
    m_selectedId = job.id().value_or(-1);
    m_selected.reset();
    for (const Job& r : m_model->rows())
        if (r.id() == job.id()) {
            // A copy and not a pointer into the rows, as these are replaced by the next
            // updateRows.
            m_selected = r;
            break;
        }
    m_model->setSelectedId(m_selectedId);
    updateSelectionLook();
}

// Open jobs are remembered by id and not by row, so they stay open when the list is sorted or read
// again. A job without an id cannot be opened.
void JobManager::toggleExpand(int row) {
    const std::optional<qint64> id = m_model->job(row).id();
    if (!id)
        return;
    if (m_expanded.contains(*id))
        m_expanded.remove(*id);
    else
        m_expanded.insert(*id);
    updateRows();
}

void JobManager::addJob() {
    logEvent("click_add_job");
    // The editor may call back after this window has been closed. The QPointer is null by then and
    // the call does nothing, where a captured `this` would dangle.
    const QPointer<JobManager> self(this);
    const auto refresh = [self] {
        if (self)
            self->refreshJobs();
    };
    SyncJobDlg::show(this, m_editorActions,
                     {.dlgType = SyncJobDlgType::add, .job = {}, .refreshJobs = refresh, .tabIndex = 0});
}

void JobManager::editJob() {
    logEvent("click_edit_job");
    if (!m_selected)
        return;
    const QPointer<JobManager> self(this);
    const auto refresh = [self] {
        if (self)
            self->refreshJobs();
    };
    // The editor gets the copy in m_selected. The refresh it calls ends in readJobs, after which
    // no job is selected.
    const SyncJobDlgArgs args{
        .dlgType = SyncJobDlgType::edit, .job = m_selected, .refreshJobs = refresh, .tabIndex = 0};
    SyncJobDlg::show(this, m_editorActions, args);
}

void JobManager::duplicateJob() {
    if (!m_selected)
        return;
    logEvent("click_duplicate_job");
    // These are the titles of the rows the table holds now, not those of all of m_all.
    // duplicateTitle gets them along with the title of the job to copy.
    QList<QString> shown;
    for (const Job& r : m_model->rows())
        shown << r.title().value_or(QString());
    const QString title = jobList::duplicateTitle(m_selected->title().value_or(QString()), shown);
    const DbResult<qint64> copy = jobList::duplicateJob(*m_selected, m_all, title, m_connectionName, nowRowTime());
    if (!copy.ok()) {
        const AppLocalizations& l = AppLocalizations::current();
        showAlertDialog(l.ok(), copy.error(), l.error());
    } else {
        // The set of stored jobs has changed, so the scheduler has to plan anew. Deleting and
        // importing make the same call, and likewise just after success.
        TaskScheduler::instance().rescheduleTasks();
    }
    // Runs after a failure too. It clears the selection, so neither the old job nor its copy is
    // selected afterwards.
    readJobs();
}

// Asks first and does not wait: the deletion happens in the callback, when the dialog has been
// closed with true. Cancel closes it with false, and a dialog closed without an answer gives an
// invalid result; in both cases the job stays. The callback does nothing if the window has gone in
// the meantime.
void JobManager::deleteJob() {
    if (!m_selected)
        return;
    logEvent("click_delete_job");
    const AppLocalizations& l = AppLocalizations::current();
    auto* cancel = new CustomTextButton(l.cancel());
    cancel->setObjectName(QStringLiteral("deleteCancel"));
    auto* remove = new CustomTextButton(l.delete_());
    remove->setObjectName(QStringLiteral("deleteProceed"));
    auto* d = new CustomDialog(l.confirmDelete(),
                               CustomDialog::contentLabel(l.confirmDeleteThisJob(m_selected->title().value_or(QString()))),
                               {cancel, remove});
    d->setObjectName(QStringLiteral("confirmDeleteJobDialog"));
    connect(cancel, &QAbstractButton::clicked, d, [d] { DialogHost::instance().close(d, false); });
    connect(remove, &QAbstractButton::clicked, d, [d] { DialogHost::instance().close(d, true); });
    const QPointer<JobManager> self(this);
    DialogHost::instance().show(d, {}, [self](const QVariant& result) {
        if (self && result.isValid() && result.toBool())
            self->deleteConfirmed();
    });
}

void JobManager::deleteConfirmed() {
    const DbStatus st = jobList::deleteJob(m_selectedId, m_all);
    if (!st.ok()) {
        // Nothing was deleted (one transaction): the job stays listed, and the user learns why.
        appLogError(QStringLiteral("Failed to delete the job: ") + st.error());
        // Taken before readJobs below clears m_selected, as the message needs the title.
        const QString title = m_selected ? m_selected->title().value_or(QString()) : QString();
        AlertNotifier::instance().showAlert(AppLocalizations::current().jobNotDeleted(title, st.error()));
    } else {
        TaskScheduler::instance().rescheduleTasks();
    }
    readJobs();
}

// The child jobs are read from the database at this moment and not taken from m_all, so the trial
// covers the extra destinations as they are stored now. If that read fails, nothing is started.
void JobManager::dryRun() {
    logEvent("click_dry_run_job");
    if (!m_selected)
        return;
    // A job whose extra destinations cannot be read is not tried on part of them.
    const auto children = Job::getChildJobs(m_selected);
    if (!children) {
        appLogError(QStringLiteral("dryRun: the child jobs could not be read: ") + children.error());
        AlertNotifier::instance().showAlert(AppLocalizations::current().childJobsUnreadable(children.error()));
        return;
    }
    [[maybe_unused]] auto running =
        dryRunSync(this, &JobStateLogNotifier::instance(), m_selected, children.value());
}

// The row may be a child: historyTabs returns the jobs for the tabs and which of them to open
// first. An error in it does not end the call; the alert is raised and the dialog opens with the
// tabs there are.
void JobManager::showHistory(int row) {
    logEvent("click_job_history");
    const jobList::HistoryTabs tabs = jobList::historyTabs(m_model->job(row), m_all);
    // The row's own history is shown; that of its job and the other destinations could not be.
    if (!tabs.error.isEmpty())
        AlertNotifier::instance().showAlert(AppLocalizations::current().jobUnreadable(tabs.error));
    JobHistoryDlg::show(tabs.jobs, tabs.initialIndex);
}

// Does nothing for a job without schedule texts or with all of them empty. The texts go in twice:
// as ScheduleFields to work out the coming runs, and as they are for the dialog.
void JobManager::showSchedule(int row) {
    const std::optional<jobList::ScheduleTexts> texts = jobList::scheduleTextsOf(m_model->job(row));
    if (!texts || texts->allEmpty())
        return;
    const ScheduleFields fields{texts->minutes, texts->hours, texts->daysOfWeek, texts->daysOfMonth, texts->months};
    SchedulingDialogArgs args;
    // Asks for the next three runs. If they cannot be worked out the list is empty and the dialog
    // still opens. The years and months are filled by the next call from this same list, so the
    // order of the two matters.
    args.runTimes = getNextRunTimes(fields, 3).value_or(QList<QDateTime>{});
    scheduleRunYearsAndMonths(args.runTimes, &args.runYears, &args.runMonths);
    args.minutes = texts->minutes;
    args.hours = texts->hours;
    args.daysOfWeek = texts->daysOfWeek;
    args.daysOfMonth = texts->daysOfMonth;
    args.months = texts->months;
    // A valid date with a null QTime gives midnight of that day.
    args.focusedDay = QDateTime(m_focusedDay, QTime());
    args.selectedMonthIndex = m_monthIndex;
    const QPointer<JobManager> self(this);
    // Month and day are kept in the window and not per job, so the next schedule opened, also that
    // of another job, starts where the user left off.
    args.onMonthSelected = [self](int index, QDate day) {
        if (!self)
            return;
        self->m_monthIndex = index;
        self->m_focusedDay = day;
    };
    SchedulingDialog::show(args);
}

// Writes the jobs in m_all to a temporary file and hands its path to the exchange; an empty path
// means the writing failed. The window may be gone after co_await, so what follows it must not
// touch a member. A cancelled export ends without a message.
QCoro::Task<void> JobManager::exportData() {
    logEvent("click_export_jobs");
    const AppLocalizations& l = AppLocalizations::current();
    const QString path = jobTransfer::exportJobsToTempFile(m_all);
    if (path.isEmpty()) {
        showAlertDialog(l.close(), l.errorExportingJobs(), l.error());
        co_return;
    }
    const JobFileExchange exchange = m_jobFiles; // a copy: the window may close while it runs
    const JobFileExchange::Outcome out = co_await exchange.exportFile(this, path);
    if (out == JobFileExchange::Outcome::failed)
        showAlertDialog(l.close(), l.errorExportingJobs(), l.error());
}

// The exchange brings the chosen file to a temporary path, its size is checked, and its jobs are
// imported. Then the scheduler plans anew and the list is read again. A failure ends this with a
// message of its own, a cancel without one.
QCoro::Task<void> JobManager::importData() {
    logEvent("click_import_jobs");
    const AppLocalizations& l = AppLocalizations::current();
    const QString local = QDir(Global::tempFolder()).filePath(jobTransfer::jobsFileName(QDateTime::currentDateTime()));
    const QPointer<JobManager> self(this);
    const JobFileExchange exchange = m_jobFiles; // a copy: the window may close while it runs
    const JobFileExchange::Outcome out = co_await exchange.importFile(this, local);
    if (out == JobFileExchange::Outcome::cancelled)
        co_return;
    if (out == JobFileExchange::Outcome::failed) {
        showAlertDialog(l.close(), l.failedToReadFile(), l.error());
        co_return;
    }
    const qint64 size = QFileInfo(local).size();
    // The exchange may report the size itself, and what arrived is measured here as well. A file
    // of exactly the limit is still read.
    if (out == JobFileExchange::Outcome::tooLarge || size > jobTransfer::kMaxImportFileBytes) {
        // Not read: a job file never comes near this size.
        QFile::remove(local);
        showAlertDialog(l.close(), l.jobFileTooLarge(readableFileSize(jobTransfer::kMaxImportFileBytes)), l.error());
        co_return;
    }
    const DbResult<QList<Job>> imported = jobTransfer::importJobsFromFile(local);
    if (!imported.ok()) {
        // Nothing was imported: the table is as it was.
        showAlertDialog(l.close(), l.errorImportingJobs(imported.error()), l.error());
        co_return;
    }
    // Does not ask for the window: the jobs are stored by now, even if it was closed during the
    // wait. Just reading the list again needs it, hence the check that follows.
    TaskScheduler::instance().rescheduleTasks();
    if (self)
        self->refreshJobs();
}

void JobManager::fitColumns() {
    if (!m_table)
        return;
    QHeaderView* header = m_table->horizontalHeader();
    // Every column can be resized by dragging its border. The dates and the
    // History column keep their whole titles and values; the name takes what
    // the others leave of the table's width. In a narrow window (1024 × 768)
    // Source and Destination give up width first, down to their titles (their
    // places are cut at the end and whole in their tooltips); only then does
    // the table scroll sideways.
    m_fittingColumns = true;
    // The viewport leaves out the frame and a visible vertical scroll bar, so the columns fill
    // exactly what can be seen.
    const int available = m_table->viewport()->width();
    const QList<int> places{JobManagerModel::Source, JobManagerModel::Destination};
    QHash<int, int> width;
    int others = 0;
    for (int c = 0; c < JobManagerModel::ColumnCount; ++c) {
        header->setSectionResizeMode(c, QHeaderView::Interactive);
        if (c == JobManagerModel::JobName)
            continue;
        // Never narrower than the heading. In a language with longer titles the column starts
        // wider than its table entry.
        width[c] = std::max(JobManagerModel::columnWidth(c), header->sectionSizeHint(c));
        others += width[c];
    }
    const int nameLeast = std::max(120, header->sectionSizeHint(JobManagerModel::JobName));
    // Say 960 are available, the others need 900 and the name at least 120: 60 too many. Source at
    // 180 with a heading of 80 could give 100, so it gives the 60 and ends at 120. Destination is
    // then left alone, as nothing is over any more.
    for (int c : places) {
        const int over = nameLeast + others - available;
        if (over <= 0)
            break;
        const int least = header->sectionSizeHint(c);
        const int given = std::min(over, std::max(0, width[c] - least));
        width[c] -= given;
        others -= given;
    }
    for (auto it = width.cbegin(); it != width.cend(); ++it)
        header->resizeSection(it.key(), it.value());
    // In a wide window the name gets the rest: 1400 available and 900 for the others give 500.
    // Where even the narrowed columns do not fit, it keeps its least width and the sum exceeds the
    // viewport.
    header->resizeSection(JobManagerModel::JobName, std::max(nameLeast, available - others));
    // Cleared after the last resizeSection(), since sectionResized arrives during these calls and
    // would otherwise count as a drag by the user.
    m_fittingColumns = false;
}

// Titles, texts and colours are asked of the current language and theme on demand, so nothing
// stored has to change. The headings are reported first, so that fitColumns measures the new
// titles; updateRows then makes the table ask for its cells again. This fit also replaces widths
// the user has dragged.
void JobManager::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange || e->type() == QEvent::PaletteChange) {
        emit m_model->headerDataChanged(Qt::Horizontal, 0, JobManagerModel::ColumnCount - 1);
        fitColumns();
        updateRows();
    }
}

// Builds the manager, a title bar with menu and close button, and the frame that holds them. The
// result is null if no dialog was shown, and it turns null by itself once the manager is
// destroyed, so a caller has to test it before each use.
QPointer<JobManager> JobManager::show(SyncJobDlgActions editorActions, JobFileExchange jobFiles,
                                      QWidget* context) {
    Q_UNUSED(context); // the dialog layer belongs to the program's window
    const AppLocalizations& l = AppLocalizations::current();
    auto* manager = new JobManager(std::move(editorActions), std::move(jobFiles));
    auto* title = new QWidget;
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    QLabel* titleLabel = CustomDialog::titleLabel(l.jobs());
    titleLabel->setObjectName(QStringLiteral("jobManagerTitle"));
    titleRow->addWidget(titleLabel);
    titleRow->addStretch();
    // Shared by the menu actions and the return value: it turns null with the manager's
    // destruction, where the plain pointer would dangle.
    const QPointer<JobManager> guard(manager);
    auto* gear = new QToolButton;
    gear->setObjectName(QStringLiteral("jobManagerMenu"));
    gear->setIcon(uiIcon(QStringLiteral("settings"), AppTheme::current().onSecondary));
    gear->setIconSize(QSize(22, 22));
    gear->setAutoRaise(true);
    // Named for the menu it opens (its role says a menu opens too).
    gear->setAccessibleName(l.jobManagerMenu());
    gear->setPopupMode(QToolButton::InstantPopup);
    gear->setStyleSheet(components::outlinedIconButtonStyle() +
                        QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    // The gear is given as parent because setMenu() does not take ownership; the menu is thus
    // deleted with its button.
    auto* menu = new QMenu(gear);
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 24px 0 12px; }"));
    // The handler does not wait for the export. The coroutine goes on after its task object has
    // left the scope, which is why exportData keeps its own copy of the exchange.
    menu->addAction(uiIcon(QStringLiteral("upload"), AppTheme::current().onSurface), l.export_(), [guard] {
        if (guard)
            [[maybe_unused]] auto t = guard->exportData();
    });
    menu->addAction(uiIcon(QStringLiteral("download"), AppTheme::current().onSurface), l.import_(), [guard] {
        if (guard)
            [[maybe_unused]] auto t = guard->importData();
    });
    gear->setMenu(menu);
    titleRow->addWidget(gear);
    auto* cross = new QToolButton;
    cross->setObjectName(QStringLiteral("jobManagerClose"));
    cross->setIcon(jobIcons::tinted(QStringLiteral("close"), AppTheme::current().onSecondary, 20));
    cross->setAutoRaise(true);
    cross->setAccessibleName(l.close());
    cross->setStyleSheet(components::outlinedIconButtonStyle());
    titleRow->addWidget(cross);
    auto* frame = new CustomDialog(title, manager, {}, 12);
    frame->setObjectName(QStringLiteral("jobManagerFrame"));
    // The dialog host closes the frame, not the manager directly, so the title bar and the table
    // go together.
    connect(cross, &QToolButton::clicked, frame, [frame] { DialogHost::instance().close(frame); });
    QPointer<DraggableDialog> shown = showDraggableDialog(frame, kWidth, kHeight + 120, true);
    return shown ? guard : QPointer<JobManager>();
}
