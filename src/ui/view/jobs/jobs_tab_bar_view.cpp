#include "view/jobs/jobs_tab_bar_view.h"

#include "controller/provider/connection_state.h"

#include "controller/api/api_jobs.h"
#include "controller/job_group_manager.h"
#include "controller/provider/core_stats_notifier.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/items_progress.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/settings_controller.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "theme/app_theme.h"
#include "util/alert_provider.h"
#include "util/analytics/usage_data_collector.h"
#include "view/components/accessible_names.h"
#include "view/components/cached_text_delegate.h"
#include "view/components/component_util.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_filled_button.h"
#include "view/components/custom_tab_item.h"
#include "view/components/current_cell_delegate.h"
#include "view/components/dialog_host.h"
#include "view/components/table_announcer.h"
#include "view/components/value_column_widths.h"
#include "view/jobs/job_icons.h"
#include "view/jobs/jobs_area_models.h"

#include <QEvent>
#include <algorithm>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace {

constexpr int kTopLineHeight = 32;
constexpr int kJobsTabWidth = 150;
constexpr int kClearButtonSize = 30;
// The least width of a column of places (a source, a destination): enough for
// its title and the start and end of a place around the ellipsis.
constexpr int kLeastPlaceWidth = 110;

// Calls `onResize` each time the watched widget changes size.
class ResizeWatch : public QObject {
public:
    ResizeWatch(QWidget* watched, std::function<void()> onResize)
        : QObject(watched), m_onResize(std::move(onResize)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize)
            m_onResize();
        return false;
    }

private:
    std::function<void()> m_onResize;
};

// Asks the rclone that runs the followed job to stop it; a stop that is not
// taken is told to the user (the job goes on).
QCoro::Task<void> stopOnItsRclone(qint64 jobId) {
    const bool stopped = co_await JobStatusNotifier::instance().stopJob(jobId);
    if (!stopped) AlertNotifier::instance().showAlert(AppLocalizations::current().jobStopNotSent());
}

// The group of a job row of this run, looked up without waiting.
JobGroupInfoPtr groupOf(qint64 jobId) {
    return JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(jobId));
}

// The completed list's group of a row (its run, its key and its name: the
// name of an action's record of unsent items is no rclone job's).
JobGroupInfoPtr completedGroupOf(const TransferredJobContent& row) {
    for (const JobGroupInfoPtr& g : CoreTransferredNotifier::instance().state())
        if (g->sessionId == row.sessionId && g->runKey == row.runKey &&
            row.rowKey == g->sessionId + QLatin1Char('/') + g->runKey + QLatin1Char('/') + g->jobGroupIdString)
            return g;
    return {};
}

QString tabLabel(int position) {
    const AppLocalizations& t = AppLocalizations::current();
    if (position == 0)
        return t.transfer();
    if (position == 1)
        return t.completed();
    return t.log();
}

QString kindName(JobsTabView::Kind kind) {
    switch (kind) {
    case JobsTabView::Transferring: return QStringLiteral("Transferring");
    case JobsTabView::Completed: return QStringLiteral("Completed");
    default: return QStringLiteral("Log");
    }
}

} // namespace

// --- One page ---------------------------------------------------------------------

JobsTabView::JobsTabView(Kind kind, OpenRemotesCallback onOpenRemotes, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_onOpenRemotes(std::move(onOpenRemotes)) {
    setObjectName(QStringLiteral("jobsTab") + kindName(kind));
    m_stack = new QStackedWidget(this);
    m_empty = components::plainLabel(QString());
    m_empty->setObjectName(QStringLiteral("jobsEmptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_table = new components::AnnouncedTable;  // its cells told by announceCurrentCell below
    m_table->setTabKeyNavigation(false); // Tab leaves the table; arrows move within
    m_table->setObjectName(QStringLiteral("jobsTable") + kindName(kind));
    // Named as its tab is, in the language in force.
    components::nameFromCatalog(m_table, [kind] {
        const AppLocalizations& t = AppLocalizations::current();
        return kind == Transferring ? t.transfer() : kind == Completed ? t.completed() : t.log();
    });
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::StrongFocus);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(30);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setCursor(Qt::PointingHandCursor);
    m_table->setIconSize(QSize(18, 18));
    // Every row moves when one is put first: each repaint draws all the shown
    // cells, and the delegate lays out only the texts it has not drawn before.
    // The keyboard's current cell is outlined (the style's own mark is faint
    // on the area's surface).
    m_delegate = new CurrentCellDelegate(m_table);
    m_table->setItemDelegate(m_delegate);
    QHeaderView* header = m_table->horizontalHeader();
    header->setHighlightSections(false);
    header->setMinimumSectionSize(40);

    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_table);

    // `values`: the columns whose texts are values (a type, a size, a speed, a
    // time): such a column is as wide as its widest text, never cutting one;
    // the others (places, messages) may cut theirs, whose tooltips are whole.
    const auto fixColumns = [this, header](int count, auto widthOf, QList<int> resizable, QList<int> values) {
        QList<int> widths;
        for (int c = 0; c < count; ++c) {
            const int w = widthOf(c);
            widths << w;
            if (w > 0) {
                header->setSectionResizeMode(c, resizable.contains(c) ? QHeaderView::Interactive : QHeaderView::Fixed);
                header->resizeSection(c, w);
            } else {
                // Sized below (fitPlaces): they share what the other columns leave.
                header->setSectionResizeMode(c, QHeaderView::Fixed);
            }
        }
        // The columns of places share the room the others leave, each never
        // narrower than its title nor than kLeastPlaceWidth (the table then
        // scrolls sideways rather than cutting a title or showing a place as
        // its first and last letter).
        const auto fitPlaces = [this, header, widths] {
            QAbstractItemModel* model = header->model();
            if (!model)
                return;
            const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            QList<int> places;
            int others = 0;
            for (int c = 0; c < widths.size() && c < model->columnCount(); ++c) {
                if (header->isSectionHidden(c))
                    continue;
                if (widths[c] <= 0)
                    places << c;
                else
                    others += header->sectionSize(c);
            }
            if (places.isEmpty())
                return;
            const int room = std::max(0, m_table->viewport()->width() - others);
            for (qsizetype i = 0; i < places.size(); ++i) {
                const int c = places[i];
                const QString title = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
                const int least =
                    std::max(kLeastPlaceWidth, header->fontMetrics().horizontalAdvance(title) + 2 * margin + 8);
                // The last one takes what division leaves over.
                const int share = i + 1 < places.size() ? room / int(places.size())
                                                        : room - int(places.size() - 1) * (room / int(places.size()));
                const int wanted = std::max(least, share);
                if (header->sectionSize(c) != wanted)
                    header->resizeSection(c, wanted);
            }
        };
        new ResizeWatch(m_table->viewport(), fitPlaces);
        // A column the user widened or narrowed gives or takes the places' room.
        connect(header, &QHeaderView::sectionResized, this, [widths, fitPlaces](int c, int, int) {
            if (c >= 0 && c < widths.size() && widths[c] > 0)
                fitPlaces();
        });
        // A column is never narrower than its title in the language in force
        // ("Geschwindigkeit" needs more than "Speed"), nor a value column than
        // its widest value ("Synchronisierung" beside its icon). The widest
        // values are measured as rows arrive or change, never all rows again
        // for one new row.
        auto* measured = new ValueColumnWidths(m_table, values);
        const auto fitTitles = [header, widths, measured, fitPlaces] {
            QAbstractItemModel* model = header->model();
            if (!model)
                return;
            const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            for (int c = 0; c < widths.size() && c < model->columnCount(); ++c) {
                if (widths[c] <= 0)
                    continue;
                const QString title = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
                const int needed = header->fontMetrics().horizontalAdvance(title) + 2 * margin + 8;
                const int wanted = qMax(qMax(widths[c], needed), measured->widest(c));
                if (header->sectionSize(c) < wanted)
                    header->resizeSection(c, wanted);
                else if (header->sectionResizeMode(c) == QHeaderView::Fixed && header->sectionSize(c) > wanted)
                    header->resizeSection(c, wanted);
            }
            fitPlaces();
        };
        fitTitles();
        connect(header->model(), &QAbstractItemModel::headerDataChanged, this, fitTitles);
        // Values change with the rows: fitted again once per turn of the event loop.
        auto pending = std::make_shared<bool>(false);
        const auto fitLater = [this, pending, fitTitles] {
            if (*pending)
                return;
            *pending = true;
            QTimer::singleShot(0, this, [pending, fitTitles] {
                *pending = false;
                fitTitles();
            });
        };
        connect(measured, &ValueColumnWidths::changed, this, fitLater);
    };
    switch (kind) {
    case Transferring:
        m_transferring = new TransferringModel(this);
        m_table->setModel(m_transferring);
        m_table->setItemDelegateForColumn(TransferringModel::Progress, new ProgressBarDelegate(m_table));
        fixColumns(TransferringModel::ColumnCount, &TransferringModel::columnWidth,
                   {TransferringModel::Source, TransferringModel::Destination},
                   {TransferringModel::Job, TransferringModel::Received, TransferringModel::Speed,
                    TransferringModel::Percentage, TransferringModel::TimeLeft, TransferringModel::JobId});
        connect(&CoreStatsNotifier::instance(), &CoreStatsNotifier::changed, this, &JobsTabView::buildTransferring);
        m_pendingBuild = new QTimer(this);
        m_pendingBuild->setSingleShot(true);
        connect(m_pendingBuild, &QTimer::timeout, this, &JobsTabView::buildTransferring);
        // Whether the rows are live follows the connection and each job's status.
        connect(&ConnectionStateNotifier::instance(), &ConnectionStateNotifier::changed, this,
                &JobsTabView::buildTransferring);
        connect(&CoreTransferredNotifier::instance(), &CoreTransferredNotifier::changed, this,
                &JobsTabView::buildTransferring);
        buildTransferring();
        // File actions on many items: their progress and failures, above the rows.
        m_itemsStrip = new QWidget;
        m_itemsStrip->setObjectName(QStringLiteral("itemsProgress"));
        {
            auto* line = new QHBoxLayout(m_itemsStrip);
            line->setContentsMargins(8, 4, 8, 4);
            m_itemsText = components::plainLabel(QString());
            m_itemsText->setObjectName(QStringLiteral("itemsProgressText"));
            m_itemsText->setWordWrap(true);
            m_itemsText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            m_itemsText->setFocusPolicy(Qt::StrongFocus);
            m_itemsDismiss = new QToolButton;
            m_itemsDismiss->setObjectName(QStringLiteral("itemsProgressDismiss"));
            m_itemsDismiss->setFocusPolicy(Qt::StrongFocus);
            components::nameFromCatalog(m_itemsDismiss, [] { return AppLocalizations::current().close(); });
            connect(m_itemsDismiss, &QToolButton::clicked, this, [] { ItemsProgress::instance().dismissEnded(); });
            line->addWidget(m_itemsText, 1);
            line->addWidget(m_itemsDismiss, 0, Qt::AlignTop);
        }
        m_itemsStrip->hide();
        // Drawn at most every 100 ms: a big action changes with every item.
        m_itemsDraw = new QTimer(this);
        m_itemsDraw->setSingleShot(true);
        m_itemsDraw->setInterval(100);
        connect(m_itemsDraw, &QTimer::timeout, this, &JobsTabView::drawItemsProgress);
        connect(&ItemsProgress::instance(), &ItemsProgress::changed, this, [this] {
            if (!m_itemsDraw->isActive())
                m_itemsDraw->start();
        });
        break;
    case Completed:
        // Earlier sessions' runs that could not be read are said to be so, not taken for none.
        m_unreadable = components::plainLabel(QString());
        m_unreadable->setObjectName(QStringLiteral("completedUnreadableText"));
        m_unreadable->setWordWrap(true);
        m_unreadable->setContentsMargins(8, 4, 8, 4);
        m_unreadable->hide();
        m_completed = new CompletedModel(this);
        m_table->setModel(m_completed);
        // The places take the width the other columns leave, cut in the middle
        // (their tooltips are whole): the row fits the window, its Delete
        // button included, without scrolling sideways.
        m_delegate->setMiddleElidedColumns({CompletedModel::Source, CompletedModel::Destination});
        fixColumns(CompletedModel::ColumnCount, &CompletedModel::columnWidth, {CompletedModel::Status},
                   {CompletedModel::Job, CompletedModel::StartedAt, CompletedModel::TimeSpent, CompletedModel::Files,
                    CompletedModel::Size, CompletedModel::Speed, CompletedModel::JobId});
        connect(&CoreTransferredNotifier::instance(), &CoreTransferredNotifier::changed, this, &JobsTabView::buildCompleted);
        buildCompleted();
        break;
    case Log:
        m_log = new JobStateLogModel(this);
        m_logSort = new QSortFilterProxyModel(this);
        m_logSort->setSourceModel(m_log);
        m_logSort->setSortRole(kSortRole);
        m_logSort->setDynamicSortFilter(false);
        m_table->setModel(m_logSort);
        m_table->setSortingEnabled(false);
        header->setSectionsClickable(true);
        header->setSortIndicatorShown(false);
        // Only the Time column sorts.
        connect(header, &QHeaderView::sectionClicked, this, [this, header](int section) {
            if (section != JobStateLogModel::Time)
                return;
            const Qt::SortOrder order = header->sortIndicatorSection() == section && header->sortIndicatorOrder() == Qt::AscendingOrder
                                            ? Qt::DescendingOrder
                                            : Qt::AscendingOrder;
            header->setSortIndicatorShown(true);
            header->setSortIndicator(section, order);
            m_logSort->sort(section, order);
        });
        fixColumns(JobStateLogModel::ColumnCount, &JobStateLogModel::columnWidth, {},
                   {JobStateLogModel::Time, JobStateLogModel::EventType, JobStateLogModel::JobType});
        connect(&JobStateLogNotifier::instance(), &JobStateLogNotifier::changed, this, &JobsTabView::buildLog);
        buildLog();
        break;
    }
    // A screen reader hears the run or file under the keys, its state, and a run that opens or closes.
    components::announceCurrentCell(m_table, [this](const QModelIndex& current) {
        components::AnnouncedRow row;
        if (m_completed) {
            const TransferredJobContent r = m_completed->rowAt(current.row());
            row.key = r.rowKey;
            if (!r.isChild)
                row.expanded = r.isExpanded;
        } else if (m_transferring) {
            const JobStatsItemContent r = m_transferring->rowAt(current.row());
            row.key = QString::number(r.jobId) + (r.isChild ? QStringLiteral("/f/") + r.fileName : QString());
            if (!r.isChild)
                row.expanded = r.isExpanded;
        } else {
            row.key = QString::number(current.row());
        }
        return row;
    });
    connect(m_table, &QTableView::clicked, this, &JobsTabView::onClicked);
    connect(m_table, &QTableView::doubleClicked, this, &JobsTabView::onDoubleClicked);
    // The row commands by keys (Return, Space, the menu key) and by a right click.
    m_table->installEventFilter(this);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = m_table->indexAt(pos);
        if (!index.isValid())
            return;
        m_table->setCurrentIndex(index);
        showRowMenu(index, m_table->viewport()->mapToGlobal(pos));
    });
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    if (m_unreadable)
        box->addWidget(m_unreadable);
    if (m_itemsStrip)
        box->addWidget(m_itemsStrip);
    box->addWidget(m_stack, 1);
    applyTheme();
    // The window's palette changes before the theme in force does: follow the theme itself.
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] {
        applyTheme();
        m_table->viewport()->update();
    });
}

namespace {

// An action's line ("Copy: 3 of 5 items done, 1 failed"), then its first
// failures with their reasons, and how many more failed.
QStringList actionLines(const ItemsProgress::Action& a, int failuresShown) {
    const AppLocalizations& t = AppLocalizations::current();
    QStringList lines;
    QString line = a.type == JobGroupType::move      ? t.itemsMoveProgress(a.done, a.total)
                   : a.type == JobGroupType::delete_ ? t.itemsDeleteProgress(a.done, a.total)
                                                     : t.itemsCopyProgress(a.done, a.total);
    if (a.failed > 0)
        line += QStringLiteral(", ") + t.itemsFailedCount(a.failed);
    lines << line;
    const int shown = std::min<int>(failuresShown, int(a.failures.size()));
    for (int i = 0; i < shown; ++i)
        lines << QStringLiteral("  ") + a.failures.at(i).item + QStringLiteral(": ") + a.failures.at(i).reason;
    if (a.failed > shown)
        lines << QStringLiteral("  ") + t.itemsMoreFailed(a.failed - shown);
    return lines;
}

// The lines as one thing said: each ends a sentence.
QString spoken(const QStringList& lines) {
    QStringList said;
    for (const QString& line : lines)
        said << line.trimmed();
    return said.join(QStringLiteral(". "));
}

} // namespace

QString JobsTabView::itemsProgressLines(int failuresShown) {
    QStringList lines;
    for (const ItemsProgress::Action& a : ItemsProgress::instance().actions())
        lines << actionLines(a, failuresShown);
    return lines.join(QLatin1Char('\n'));
}

// The strip's words are heard only by a reader on it: the first failure of an
// action and its end are said wherever the keys are, once each, without
// interrupting (the end with what failed; an end that comes with the first
// failure says both).
void JobsTabView::announceItemsProgress() {
    for (const ItemsProgress::Action& a : ItemsProgress::instance().actions()) {
        if (a.ended()) {
            if (m_endTold.contains(a.id))
                continue;
            m_endTold.insert(a.id);
            m_firstFailureTold.insert(a.id);
            components::announcePolitely(this, spoken(actionLines(a, 3)));
        } else if (a.failed > 0 && !m_firstFailureTold.contains(a.id)) {
            m_firstFailureTold.insert(a.id);
            components::announcePolitely(this, spoken(actionLines(a, 1).mid(0, 2)));
        }
    }
}

void JobsTabView::drawItemsProgress() {
    if (!m_itemsStrip)
        return;
    const ItemsProgress& progress = ItemsProgress::instance();
    if (progress.actions().isEmpty()) {
        m_itemsStrip->hide();
        m_itemsText->clear();
        return;
    }
    // A few failures on the page; every one kept in its tooltip.
    m_itemsText->setText(itemsProgressLines(3));
    m_itemsText->setToolTip(itemsProgressLines(ItemsProgress::kFailuresKept));
    m_itemsText->setAccessibleName(m_itemsText->text());
    m_itemsDismiss->setVisible(!progress.anyUnderWay());
    m_itemsStrip->show();
    announceItemsProgress();
}

bool JobsTabView::showsTable() const { return m_stack->currentWidget() == m_table; }

void JobsTabView::setEmpty(bool empty) { m_stack->setCurrentWidget(empty ? static_cast<QWidget*>(m_empty) : m_table); }

void JobsTabView::applyTheme() {
    const AppTheme& t = AppTheme::current();
    const AppLocalizations& l = AppLocalizations::current();
    // A style sheet colour: a palette set here is reset when the window is restyled for a new theme.
    const QString unreadable = m_kind == Completed ? CoreTransferredNotifier::instance().loadError() : QString();
    m_empty->setStyleSheet(QStringLiteral("color: %1;").arg((unreadable.isEmpty() ? t.onSurface : t.error).name()));
    m_empty->setWordWrap(!unreadable.isEmpty());
    m_empty->setText(!unreadable.isEmpty()      ? l.completedUnreadable(unreadable)
                     : m_kind == Transferring ? l.noJobs()
                     : m_kind == Completed    ? l.noJobsCompleted()
                                              : l.noLogs());
    if (m_itemsText) {
        m_itemsText->setStyleSheet(QStringLiteral("color: %1;").arg(t.onSurface.name()));
        m_itemsDismiss->setText(l.close());
        drawItemsProgress();
    }
    if (m_unreadable) {
        m_unreadable->setStyleSheet(QStringLiteral("color: %1;").arg(t.error.name()));
        m_unreadable->setText(unreadable.isEmpty() ? QString() : l.completedUnreadable(unreadable));
    }
    m_table->setStyleSheet(QStringLiteral("QTableView { border: none; gridline-color: #9E9E9E; color: %1; background: %2; }"
                                          "QHeaderView::section { border: none; border-right: 1px solid #9E9E9E; "
                                          "border-bottom: 1px solid #9E9E9E; padding: 2px; color: %1; background: %2; }")
                               .arg(t.onSurface.name(), (t.brightSurface.isValid() ? t.brightSurface : t.surface).name()));
}

void JobsTabView::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange || e->type() == QEvent::PaletteChange) {
        applyTheme();
        m_table->viewport()->update();
        if (m_table->model())
            emit m_table->model()->headerDataChanged(Qt::Horizontal, 0, m_table->model()->columnCount() - 1);
    }
}

void JobsTabView::buildTransferring() {
    const QList<JobStatsItemJobId>& stats = CoreStatsNotifier::instance().state();
    if (stats.isEmpty()) {
        // The last job ended: "No jobs" at once, whatever the time since the last build.
        m_pendingBuild->stop();
        m_transferring->setRows({});
        setEmpty(true);
        return;
    }
    if (m_lastTransferringBuild.isValid() && m_lastTransferringBuild.elapsed() < kTransferringInterval) {
        // The newest statistics show once the interval is over.
        if (!m_pendingBuild->isActive())
            m_pendingBuild->start(int(kTransferringInterval - m_lastTransferringBuild.elapsed()));
        return;
    }
    m_lastTransferringBuild.start();
    // A connection that answered and stops answering: no figure is live.
    const ConnectionState& connection = ConnectionStateNotifier::instance().state();
    const bool answers = !(connection.lost && connection.status != ConnectionStatus::connected);
    m_transferring->setRows(buildTransferringRows(stats, JobGroupManager::instance(), answers));
    setEmpty(false);
}

void JobsTabView::buildCompleted() {
    const CoreTransferredNotifier& store = CoreTransferredNotifier::instance();
    const QList<JobGroupInfoPtr>& groups = store.state();
    // Only the groups the store says it changed are looked at again.
    m_completed->applySplices(m_completedRows.update(groups, store.lastChangedGroups(), store.lastEdit()));
    // The list without the earlier runs says that they could not be read: in
    // place of "no completed jobs", or above this session's runs.
    const bool unreadable = !store.loadError().isEmpty();
    if (unreadable && m_unreadable->text().isEmpty())
        applyTheme();
    m_unreadable->setVisible(unreadable && !groups.isEmpty());
    setEmpty(groups.isEmpty());
}

namespace {
bool sameLogRow(const JobStateLogItem& a, const JobStateLogItem& b) {
    return a.time == b.time && a.level == b.level && a.jobType == b.jobType && a.status == b.status &&
           a.kind == b.kind && a.rcloneJobId == b.rcloneJobId && a.subject == b.subject && a.message == b.message;
}
} // namespace

void JobsTabView::buildLog() {
    const QList<JobStateLogItem>& log = JobStateLogNotifier::instance().state();
    // New rows come first: when the rows shown follow them unchanged, only
    // the new ones go in (a long log is not compared row by row each time).
    const qsizetype shown = m_log->rowCount();
    const qsizetype added = log.size() - shown;
    if (shown > 0 && added > 0 && sameLogRow(m_log->rowAt(0), log.at(added)) &&
        sameLogRow(m_log->rowAt(shown - 1), log.last()))
        m_log->applySplices({RowSplice<JobStateLogItem>{0, 0, log.mid(0, added)}});
    else
        m_log->setRows(log);
    setEmpty(log.isEmpty());
}

void JobsTabView::onClicked(const QModelIndex& index) {
    if (!index.isValid())
        return;
    if (m_kind == Transferring) {
        const JobStatsItemContent row = m_transferring->rowAt(index.row());
        if (row.isChild)
            return;
        if (index.column() == TransferringModel::Expand) {
            CoreStatsNotifier::instance().toggleExpand(row.jobId);
            m_lastTransferringBuild.invalidate();  // shown at once, not with the next answer
            buildTransferring();
        } else if (index.column() == TransferringModel::Cancel && row.jobId != 0) {
            showTransferCancellationDialog(row.jobId);
        }
    } else if (m_kind == Completed) {
        const TransferredJobContent row = m_completed->rowAt(index.row());
        if (row.isChild)
            return;
        const JobGroupInfoPtr group = completedGroupOf(row);
        if (!group)
            return;
        if (index.column() == CompletedModel::Expand)
            CoreTransferredNotifier::instance().toggleExpand(group);
        else if (index.column() == CompletedModel::Delete)
            CoreTransferredNotifier::instance().removeGroup(group);
    }
}

bool JobsTabView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_table || event->type() != QEvent::KeyPress || m_kind == Log)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const QModelIndex index = m_table->currentIndex();
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const bool menuKey = (key->key() == Qt::Key_Menu && !mods) || (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
    if (menuKey) {
        if (index.isValid())
            showRowMenu(index, m_table->viewport()->mapToGlobal(m_table->visualRect(index).center()));
        return true;
    }
    if (mods || !index.isValid())
        return QWidget::eventFilter(watched, event);
    const bool press = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
    if (!press)
        return QWidget::eventFilter(watched, event);
    const int column = index.column();
    const bool command = m_kind == Transferring
                             ? column == TransferringModel::Expand || column == TransferringModel::Cancel
                             : column == CompletedModel::Expand || column == CompletedModel::Delete;
    // On a command's cell Return and Space press it, as a click does; Return
    // on the row's other cells does what a double click does.
    if (command)
        onClicked(index);
    else if (key->key() != Qt::Key_Space)
        onDoubleClicked(index);
    else
        return QWidget::eventFilter(watched, event);
    return true;
}

QMenu* JobsTabView::makeRowMenu(const QModelIndex& index) {
    if (!index.isValid() || m_kind == Log)
        return nullptr;
    const AppLocalizations& t = AppLocalizations::current();
    auto* menu = new QMenu(m_table);
    menu->setObjectName(QStringLiteral("jobRowMenu"));
    const auto add = [menu](const QString& name, const QString& text, std::function<void()> run) {
        QAction* a = menu->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, menu, std::move(run));
    };
    if (m_kind == Transferring) {
        const JobStatsItemContent row = m_transferring->rowAt(index.row());
        if (row.isChild) {
            delete menu;
            return nullptr;
        }
        const qint64 jobId = row.jobId;
        add(QStringLiteral("rowExpand"), row.isExpanded ? t.collapse() : t.expand(), [this, jobId] {
            CoreStatsNotifier::instance().toggleExpand(jobId);
            m_lastTransferringBuild.invalidate();
            buildTransferring();
        });
        if (jobId != 0)
            add(QStringLiteral("rowCancel"), t.cancel(), [jobId] { showTransferCancellationDialog(jobId); });
        return menu;
    }
    const TransferredJobContent row = m_completed->rowAt(index.row());
    const JobGroupInfoPtr group = row.isChild ? JobGroupInfoPtr() : completedGroupOf(row);
    if (!group) {
        delete menu;
        return nullptr;
    }
    add(QStringLiteral("rowExpand"), row.isExpanded ? t.collapse() : t.expand(),
        [group] { CoreTransferredNotifier::instance().toggleExpand(group); });
    const QString sessionId = group->sessionId, runKey = group->runKey, name = group->jobGroupIdString;
    add(QStringLiteral("rowDetails"), t.details(),
        [this, sessionId, runKey, name] { emit detailsRequested(sessionId, runKey, name); });
    add(QStringLiteral("rowDelete"), t.delete_(), [group] { CoreTransferredNotifier::instance().removeGroup(group); });
    return menu;
}

void JobsTabView::showRowMenu(const QModelIndex& index, const QPoint& globalPos) {
    QMenu* menu = makeRowMenu(index);
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void JobsTabView::onDoubleClicked(const QModelIndex& index) {
    if (!index.isValid() || m_kind == Log || !m_onOpenRemotes)
        return;
    bool isChild = true;
    qint64 jobId = 0;
    if (m_kind == Transferring) {
        const JobStatsItemContent row = m_transferring->rowAt(index.row());
        isChild = row.isChild;
        jobId = row.jobId;
    } else {
        const TransferredJobContent row = m_completed->rowAt(index.row());
        isChild = row.isChild;
        jobId = row.jobId;
    }
    if (isChild)
        return;
    const JobGroupInfoPtr group = groupOf(jobId);
    if (!group)
        return;
    // Its remotes are those of the rclone it runs on: the same names on the
    // selected connection are other folders.
    if (!group->rclone.isEmpty() && group->rclone != API::selectedRcloneKey()) {
        AlertNotifier::instance().showAlert(AppLocalizations::current().jobFoldersOnOtherConnection());
        return;
    }
    m_onOpenRemotes(group->srcRemote, group->dstRemote);
}

void JobsTabView::showTransferCancellationDialog(qint64 jobId) {
    const AppLocalizations& t = AppLocalizations::current();
    auto dialog = std::make_shared<QPointer<QWidget>>();
    auto* cancel = new CustomFilledButton([dialog] { DialogHost::instance().close(*dialog, false); }, t.cancel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* proceed = new CustomFilledButton(
        [dialog, jobId] {
            stopOnItsRclone(jobId);  // not waited for: the monitor sees the job end
            DialogHost::instance().close(*dialog, true);
        },
        t.proceed());
    proceed->setObjectName(QStringLiteral("proceedButton"));
    auto* d = new CustomDialog(t.warning(), CustomDialog::contentLabel(t.cancellingJobMsg()), {cancel, proceed});
    d->setFrame(CustomDialog::Frame::Alert);
    d->setObjectName(QStringLiteral("cancelJobDialog"));
    *dialog = d;
    DialogHost::instance().show(d);
}

// --- The bar ----------------------------------------------------------------------

JobsTabBarView::JobsTabBarView(OpenRemotesCallback onOpenRemotes, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("jobsTabBarView"));
    for (const JobsTabView::Kind kind : {JobsTabView::Transferring, JobsTabView::Completed, JobsTabView::Log}) {
        auto* page = new JobsTabView(kind, onOpenRemotes);
        connect(page, &JobsTabView::detailsRequested, this, &JobsTabBarView::detailsRequested);
        m_pages << page;
    }
    m_topLine = new QWidget;
    m_topLine->setFixedHeight(kTopLineHeight);
    auto* top = new QHBoxLayout(m_topLine);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    auto* stripHolder = new QWidget;
    m_strip = new QHBoxLayout(stripHolder);
    m_strip->setContentsMargins(0, 0, 0, 0);
    m_strip->setSpacing(0);
    top->addWidget(stripHolder, 1);
    m_clear = new QToolButton;
    m_clear->setObjectName(QStringLiteral("clearJobsButton"));
    m_clear->setFixedSize(kClearButtonSize, kClearButtonSize);
    m_clear->setAutoRaise(true);
    m_clear->setIconSize(QSize(20, 20));
    connect(m_clear, &QToolButton::clicked, this, [this] {
        const QList<JobsTabView::Kind> shown = shownTabs();
        const JobsTabView::Kind kind = shown.value(m_selectedIndex, JobsTabView::Transferring);
        if (kind == JobsTabView::Completed)
            clearCompleted();
        else if (kind == JobsTabView::Log)
            clearJobStateLogs();
    });
    top->addWidget(m_clear);
    m_stack = new QStackedWidget;
    m_stack->setObjectName(QStringLiteral("jobsPages"));
    for (JobsTabView* p : m_pages)
        m_stack->addWidget(p);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(m_topLine);
    box->addWidget(m_stack, 1);
    connect(&SettingsController::instance(), &SettingsController::changed, this, &JobsTabBarView::rebuildBar);
    // The area's own palette follows the theme in force: one inherited from a
    // window restyled for another theme can keep the old background.
    const auto followTheme = [this] { setPalette(AppTheme::current().palette()); };
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, followTheme);
    followTheme();
    rebuildBar();
}

QList<JobsTabView::Kind> JobsTabBarView::shownTabs() const {
    QList<JobsTabView::Kind> out{JobsTabView::Transferring, JobsTabView::Completed};
    if (SettingsController::instance().state().showJobStateLog)
        out << JobsTabView::Log;
    return out;
}

double JobsTabBarView::tabWidth(double available, int count) {
    if (count <= 0)
        return kJobsTabWidth;
    if (kJobsTabWidth * count + 32 <= available)
        return kJobsTabWidth;
    return std::max(0.0, (available - 32) / count);
}

void JobsTabBarView::selectTab(int position) {
    const QString tab = position == 0 ? QStringLiteral("Transferring") : position == 1 ? QStringLiteral("Completed") : QStringLiteral("Log");
    nlohmann::ordered_json p;
    p["tab"] = tab.toStdString();
    UsageDataCollector::instance().logEvent(QStringLiteral("click_jobs_tab"), p);
    m_selectedIndex = position;
    rebuildBar();
}

void JobsTabBarView::clearCompleted() {
    // The saved rows of every run and the list; running jobs keep their groups.
    CoreTransferredNotifier::instance().clear();
}

void JobsTabBarView::clearJobStateLogs() { JobStateLogNotifier::instance().clear(); }

void JobsTabBarView::rebuildBar() {
    const QList<JobsTabView::Kind> shown = shownTabs();
    // A selected tab that is no longer shown (the Log tab switched off) gives way to Completed.
    if (m_selectedIndex >= shown.size())
        m_selectedIndex = 1;
    while (QLayoutItem* item = m_strip->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const int width = int(tabWidth(this->width() > 0 ? this->width() : 1000, int(shown.size())));
    for (int i = 0; i < shown.size(); ++i) {
        auto* tab = new CustomTabItem(tabLabel(i), i, m_selectedIndex, i == m_selectedIndex, false,
                                      [this, i] { selectTab(i); }, {}, width);
        tab->setObjectName(QStringLiteral("jobsTabItem%1").arg(i));
        tab->setAccessibleName(tabLabel(i));
        m_strip->addWidget(tab);
    }
    m_strip->addStretch(1);
    const JobsTabView::Kind selected = shown.value(m_selectedIndex);
    m_stack->setCurrentWidget(m_pages[int(selected)]);
    const AppLocalizations& t = AppLocalizations::current();
    const bool clearable = selected == JobsTabView::Completed || selected == JobsTabView::Log;
    m_clear->setVisible(clearable);
    const QString tip = selected == JobsTabView::Completed ? t.clearCompletedJobs() : t.clearAllLogs();
    m_clear->setToolTip(tip);
    components::setAccessibleNameTold(m_clear, tip);
    m_clear->setIcon(jobIcons::tinted(QStringLiteral("delete"), AppTheme::current().onSurface, 20));
}

void JobsTabBarView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    rebuildBar();
}

void JobsTabBarView::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange || e->type() == QEvent::PaletteChange)
        rebuildBar();
}
