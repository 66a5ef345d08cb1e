#include "view/jobs/job_history_dlg.h"

#include "controller/fetch_remote_list.h"
#include "l10n/app_localizations.h"
#include "model/remote_item.h"
#include "theme/app_theme.h"
#include "util/alert_provider.h"
#include "util/analytics/usage_data_collector.h"
#include "util/duration_format.h"
#include "util/filesize_formatter.h"
#include "util/log.h"
#include "util/ui_texts.h"
#include "view/components/component_util.h"
#include "view/components/custom_container_in_dlg.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_filled_button.h"
#include "view/components/custom_tab_item.h"
#include "view/components/dialog_host.h"
#include "view/components/value_column_widths.h"
#include "view/jobs/job_icons.h"
#include "view/remote/remote_icon.h"

#include <QCalendarWidget>
#include <QTextCharFormat>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace {

constexpr int kContentWidth = 1100;
// The least width of the content, and what the dialog's frame and the window's
// margin take beside it.
constexpr int kLeastContentWidth = 700;
constexpr int kDialogChrome = 104;
constexpr int kContentHeight = 400;
constexpr int kTabWidth = 150;
constexpr int kTabStripHeight = 32;
constexpr int kDeleteColumnWidth = 80;
constexpr qint64 kDaySeconds = 86400;

// 1100 wide where the window has room; in a narrower window (1024 × 768) as
// wide as the window leaves, so that no column or button lies past its edge.
int historyContentWidth() {
    const QWidget* window = DialogHost::instance().window();
    const int room = window ? window->width() - kDialogChrome : kContentWidth;
    return std::clamp(room, kLeastContentWidth, kContentWidth);
}

// Columns 1 to 8 share the table's width by weight (Start Time 3, the others
// 1), each at least as wide as its whole title (on two lines when they would
// not fit on one) and its widest value (in German
// "abgeschlossen", "Synchronisierung"); a column that needs more than its share
// takes it, and the others share what is left. Delete is as wide as its title
// needs, at least kDeleteColumnWidth.
void shareHistoryColumns(QTableView* table, JobHistoryModel* model, const ValueColumnWidths* values) {
    QHeaderView* header = table->horizontalHeader();
    // Where the columns do not fit with their titles on one line, the titles
    // of more than one word take two.
    const QFontMetrics fm = header->fontMetrics();
    int oneLine = 0;
    for (int c = 0; c < JobHistoryModel::ColumnCount; ++c) {
        const QString shown = model->headerData(c, Qt::Horizontal).toString();
        const int title = header->sectionSizeHint(c) - fm.size(0, shown).width() +
                          fm.horizontalAdvance(JobHistoryModel::title(c));
        oneLine += c == JobHistoryModel::Delete ? std::max(kDeleteColumnWidth, title) : std::max(title, values->widest(c));
    }
    if (model->titlesOnTwoLines() != (oneLine > table->viewport()->width())) {
        model->setTitlesOnTwoLines(oneLine > table->viewport()->width());
        // The header's height follows its titles.
        QMetaObject::invokeMethod(table, "updateGeometries");
    }
    const int deleteWidth = std::max(kDeleteColumnWidth, header->sectionSizeHint(JobHistoryModel::Delete));
    header->resizeSection(JobHistoryModel::Delete, deleteWidth);
    const auto least = [header, values](int c) { return std::max(header->sectionSizeHint(c), values->widest(c)); };
    QList<int> open;
    for (int c = 0; c < JobHistoryModel::Delete; ++c)
        open << c;
    const auto weight = [](int c) { return c == JobHistoryModel::StartTime ? 3 : 1; };
    int room = std::max(0, table->viewport()->width() - deleteWidth);
    // Columns that need more than their shares take what they need first.
    for (bool fixed = true; fixed && !open.isEmpty();) {
        fixed = false;
        int weights = 0;
        for (int c : open)
            weights += weight(c);
        for (int i = 0; i < open.size(); ++i) {
            const int c = open[i];
            if (least(c) > room * weight(c) / weights) {
                header->resizeSection(c, least(c));
                room = std::max(0, room - least(c));
                open.removeAt(i);
                fixed = true;
                break;
            }
        }
    }
    int weights = 0;
    for (int c : open)
        weights += weight(c);
    for (int c : open)
        header->resizeSection(c, room * weight(c) / std::max(1, weights));
}

// A line edit that wishes to be as wide as its hint needs to show whole
// ("Datum auswählen"), in the style and font it is laid out in.
class HintWideLineEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    QSize sizeHint() const override {
        QSize size = QLineEdit::sizeHint();
        // The hint is drawn in the style's contents of the field, less the
        // text margins and two pixels each side.
        QStyleOptionFrame option;
        initStyleOption(&option);
        option.rect = QRect(0, 0, 1000, size.height());
        const int chrome = 1000 - style()->subElementRect(QStyle::SE_LineEditContents, &option, this).width();
        const QMargins margins = textMargins();
        const int needed = fontMetrics().horizontalAdvance(placeholderText()) + 2 * 2 + margins.left() +
                           margins.right() + chrome + 1;
        size.setWidth(std::max(size.width(), needed));
        return size;
    }
    QSize minimumSizeHint() const override { return {sizeHint().width(), QLineEdit::minimumSizeHint().height()}; }
};

// The dialog's action line: groups of controls that stay together (the two
// dates, the four presets, Delete all with Close), each control at its
// preferred width so that no text of it is cut. Where all groups fit the
// width they share one line; otherwise they go on as many lines as they need,
// in their order. A line of more than one group is spread across the width
// (the room left over shared equally between its controls); a line of one
// group lies to that group's side. Controls sit at the foot of their line
// (the buttons level with the date fields' boxes).
class ActionLines : public QLayout {
public:
    ActionLines(int groupGap, int lineGap) : m_groupGap(groupGap), m_lineGap(lineGap) {}
    ~ActionLines() override {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    // A group of `widgets` `spacing` apart, on the left or (Qt::AlignRight) the right of a line of its own.
    void addGroup(const QList<QWidget*>& widgets, int spacing, Qt::Alignment side) {
        Group group{int(m_items.size()), int(widgets.size()), spacing, side};
        for (QWidget* w : widgets) {
            addChildWidget(w);
            m_items << new QWidgetItem(w);
        }
        m_groups << group;
        invalidate();
    }

    void addItem(QLayoutItem* item) override {
        // Only through addGroup: a lone item is a group of its own.
        m_groups << Group{int(m_items.size()), 1, 0, Qt::AlignLeft};
        m_items << item;
        invalidate();
    }
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override {
        if (index < 0 || index >= m_items.size())
            return nullptr;
        // The groups lose their shape once an item goes: the rest stand alone.
        m_groups.clear();
        QLayoutItem* taken = m_items.takeAt(index);
        for (int i = 0; i < m_items.size(); ++i)
            m_groups << Group{i, 1, 0, Qt::AlignLeft};
        invalidate();
        return taken;
    }

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    // The line asks for no width of its own: it takes the width the dialog's
    // content has, and its height for that width (heightForWidth).
    QSize sizeHint() const override { return minimumSize(); }
    // As wide as the widest group (narrower, no control would be whole), as
    // high as one line.
    QSize minimumSize() const override {
        int width = 0;
        int height = 0;
        for (const Group& group : m_groups) {
            width = std::max(width, groupWidth(group));
            height = std::max(height, groupHeight(group));
        }
        const QMargins m = contentsMargins();
        return {width + m.left() + m.right(), height + m.top() + m.bottom()};
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    struct Group {
        int first;
        int count;
        int spacing;
        Qt::Alignment side;
    };

    static int itemWidth(const QLayoutItem* item) {
        return std::max(item->sizeHint().width(), item->minimumSize().width());
    }
    static int itemHeight(const QLayoutItem* item) {
        return std::max(item->sizeHint().height(), item->minimumSize().height());
    }
    int groupWidth(const Group& group) const {
        int width = 0;
        int shown = 0;
        for (int i = group.first; i < group.first + group.count; ++i)
            if (!m_items[i]->isEmpty()) {
                width += (shown++ ? group.spacing : 0) + itemWidth(m_items[i]);
            }
        return width;
    }
    int groupHeight(const Group& group) const {
        int height = 0;
        for (int i = group.first; i < group.first + group.count; ++i)
            if (!m_items[i]->isEmpty())
                height = std::max(height, itemHeight(m_items[i]));
        return height;
    }

    // Lays the groups out in `rect` (when `apply`) and returns the height they take.
    int arrange(const QRect& rect, bool apply) const {
        const QRect area = rect.marginsRemoved(contentsMargins());
        const int width = area.width();
        // The groups of each line, each line as full as the width allows.
        QList<QList<int>> lines;
        int used = 0;
        for (int g = 0; g < m_groups.size(); ++g) {
            const int w = groupWidth(m_groups[g]);
            if (lines.isEmpty() || used + m_groupGap + w > width) {
                lines.append(QList<int>{g});
                used = w;
            } else {
                lines.last() << g;
                used += m_groupGap + w;
            }
        }
        int y = area.top();
        for (int l = 0; l < lines.size(); ++l) {
            const QList<int>& line = lines[l];
            int height = 0;
            QList<QLayoutItem*> items;
            QList<int> gaps;  // before each item but the first
            int needed = 0;
            for (int g : line) {
                height = std::max(height, groupHeight(m_groups[g]));
                bool firstOfGroup = true;
                for (int i = m_groups[g].first; i < m_groups[g].first + m_groups[g].count; ++i) {
                    if (m_items[i]->isEmpty())
                        continue;
                    if (!items.isEmpty())
                        gaps << (firstOfGroup ? m_groupGap : m_groups[g].spacing);
                    needed += (items.isEmpty() ? 0 : gaps.last()) + itemWidth(m_items[i]);
                    items << m_items[i];
                    firstOfGroup = false;
                }
            }
            if (apply && !items.isEmpty()) {
                const int room = std::max(0, width - needed);
                int x = area.left();
                if (line.size() > 1 && items.size() > 1) {
                    // Spread: the room left over goes equally between the controls.
                    for (int k = 0; k < gaps.size(); ++k)
                        gaps[k] += room / int(gaps.size()) + (k < room % int(gaps.size()) ? 1 : 0);
                } else if (m_groups[line.first()].side & Qt::AlignRight) {
                    x += room;
                }
                for (int k = 0; k < items.size(); ++k) {
                    if (k)
                        x += gaps[k - 1];
                    const int w = itemWidth(items[k]);
                    const int h = std::min(height, itemHeight(items[k]));
                    items[k]->setGeometry(QRect(x, y + height - h, w, h));
                    x += w;
                }
            }
            y += height + (l + 1 < lines.size() ? m_lineGap : 0);
        }
        return y - area.top() + contentsMargins().top() + contentsMargins().bottom();
    }

    QList<QLayoutItem*> m_items;
    QList<Group> m_groups;
    int m_groupGap;
    int m_lineGap;
};

// Calls `onResize` whenever the watched widget changes its size.
class HistoryTableResizeWatcher : public QObject {
public:
    HistoryTableResizeWatcher(QWidget* watched, std::function<void()> onResize)
        : QObject(watched), m_onResize(std::move(onResize)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize)
            m_onResize();
        return false;
    }

private:
    std::function<void()> m_onResize;
};

QString destinationLabel(const Job& job) {
    return job.dstRemote().value_or(QString()) + QLatin1Char(':') + job.dstPath().value_or(QString());
}

QIcon remoteIcon(const Job& job) {
    const RemoteItemPtr item = FetchRemoteList::instance().getRemoteItem(job.dstRemote().value_or(QString()));
    if (!item)
        return {};
    const QImage image = remoteIconImage(*item, 23, 2.0);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// The bin of a run's row: in the text colour of the rows, and in the text
// colour of the selection on a selected row (drawn once per theme, then kept).
QIcon deleteIcon(const AppTheme& theme) {
    static QHash<QPair<QRgb, QRgb>, QIcon> made;
    const QPair<QRgb, QRgb> key(theme.onSurface.rgba(), theme.onPrimary.rgba());
    const auto known = made.constFind(key);
    if (known != made.cend())
        return *known;
    const QIcon drawing = jobIcons::icon(QStringLiteral("delete"));
    QIcon out;
    for (const qreal dpr : {1.0, 2.0}) {
        out.addPixmap(components::tintedIcon(drawing, theme.onSurface, 18, dpr), QIcon::Normal);
        out.addPixmap(components::tintedIcon(drawing, theme.onPrimary, 18, dpr), QIcon::Selected);
    }
    made.insert(key, out);
    return out;
}

} // namespace

// --- Cells ------------------------------------------------------------------------

namespace historyCells {

QString executionType(std::optional<qint64> executionType) {
    const AppLocalizations& t = AppLocalizations::current();
    return executionType == 0 ? t.manual() : t.scheduled();
}

QString startTime(const std::optional<QString>& startTime) {
    if (!startTime)
        return QStringLiteral("N/A");
    QDateTime time = QDateTime::fromString(*startTime, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(*startTime, Qt::ISODate);
    // A text that is not a date-time is shown as it is stored.
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : *startTime;
}

QString timeSpent(std::optional<qint64> elapsedTime) {
    return elapsedTime ? formatDuration(*elapsedTime) : QStringLiteral("0");
}

QString totalSize(std::optional<qint64> numBytes) { return readableFileSize(numBytes.value_or(0)); }

QString speed(std::optional<qint64> numBytes, std::optional<qint64> elapsedTime) {
    const qint64 bytes = numBytes.value_or(0);
    if (!elapsedTime)
        return QStringLiteral("0");
    if (bytes == 0 && *elapsedTime == 0)
        return QStringLiteral("0");
    if (*elapsedTime != 0)
        return readableFileSize(double(bytes) / double(*elapsedTime)) + QStringLiteral("/s");
    return readableFileSize(bytes) + QStringLiteral("/s");
}

QString files(std::optional<qint64> numFiles) { return QString::number(numFiles.value_or(0)); }

QString jobType(std::optional<qint64> type) { return type == 7 ? QStringLiteral("Sync") : QStringLiteral("Bisync"); }

bool figureNotKnown(const History& run, std::optional<qint64> figure) {
    return !figure && run.status().value_or(QString()) != QLatin1String("running");
}

} // namespace historyCells

// --- Model ------------------------------------------------------------------------

JobHistoryModel::JobHistoryModel(Job job, QObject* parent) : QAbstractTableModel(parent), m_job(std::move(job)) {}

void JobHistoryModel::setRows(QList<History> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int JobHistoryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int JobHistoryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant JobHistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const History& h = m_rows[index.row()];
    const int column = index.column();
    // Why the run ended as it did (or is not known), where the row says how
    // it ended: its tooltip, and what a screen reader reads of it.
    const QString reason = h.failureDetails().value_or(QString()).trimmed();
    if (column == Status && !reason.isEmpty()) {
        if (role == Qt::ToolTipRole)
            return reason;
        if (role == Qt::AccessibleTextRole)
            return uiText::stateWord(h.status().value_or(QString())) + QStringLiteral(": ") + reason;
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        // The run's figures that rclone never gave are said to be not known.
        const std::optional<qint64> figure = column == NumFiles ? h.numFiles() : h.numBytes();
        if ((column == NumBytes || column == Speed || column == NumFiles) && historyCells::figureNotKnown(h, figure))
            return role == Qt::ToolTipRole ? AppLocalizations::current().runFiguresNotRead() : QStringLiteral("\u2014");
        switch (column) {
        case ExecutionType: return historyCells::executionType(h.executionType());
        case StartTime: return historyCells::startTime(h.startTime());
        case ElapsedTime: return historyCells::timeSpent(h.elapsedTime());
        case Status: return uiText::stateWord(h.status().value_or(QString()));
        case NumBytes: return historyCells::totalSize(h.numBytes());
        case Speed: return historyCells::speed(h.numBytes(), h.elapsedTime());
        case NumFiles: return historyCells::files(h.numFiles());
        case JobType: return uiText::jobType(historyCells::jobType(m_job.type()));
        case Delete: return role == Qt::ToolTipRole ? QVariant(AppLocalizations::current().delete_()) : QVariant();
        default: return {};
        }
    }
    if (role == Qt::TextAlignmentRole)
        return int((column <= StartTime ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
    if (role == Qt::DecorationRole && column == Delete)
        return deleteIcon(AppTheme::current());
    if (role == Qt::ForegroundRole)
        return AppTheme::current().onSurface;
    if (role == Qt::AccessibleTextRole && column == Delete)
        return AppLocalizations::current().delete_();
    return {};
}

QVariant JobHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int((section <= StartTime ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    QString text = title(section);
    if (role == Qt::DisplayRole && m_titlesOnTwoLines) {
        // Broken at the space nearest its middle.
        int best = -1;
        for (int i = text.indexOf(u' '); i >= 0; i = text.indexOf(u' ', i + 1))
            if (best < 0 || qAbs(i - text.size() / 2) < qAbs(best - text.size() / 2))
                best = i;
        if (best >= 0)
            text[best] = u'\n';
    }
    return text;
}

void JobHistoryModel::setTitlesOnTwoLines(bool twoLines) {
    if (m_titlesOnTwoLines == twoLines)
        return;
    m_titlesOnTwoLines = twoLines;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

QString JobHistoryModel::title(int section) {
    const AppLocalizations& t = AppLocalizations::current();
    switch (section) {
    case ExecutionType: return t.executionType();
    case StartTime: return t.startTime();
    case ElapsedTime: return t.timeSpent();
    case Status: return t.status();
    case NumBytes: return t.totalSize();
    case Speed: return t.speed();
    case NumFiles: return t.files();
    case JobType: return t.jobType();
    case Delete: return t.delete_();
    default: return {};
    }
}

// --- Tab page ---------------------------------------------------------------------

JobHistoryTabContent::JobHistoryTabContent(Job job, DateRangeHolder* dateRange, QWidget* parent)
    : QWidget(parent), m_job(std::move(job)), m_dateRange(dateRange) {
    setObjectName(QStringLiteral("jobHistoryTab"));
    m_model = new JobHistoryModel(m_job, this);
    m_table = new QTableView(this);
    m_table->setTabKeyNavigation(false); // Tab leaves the table; arrows move within
    m_table->setObjectName(QStringLiteral("jobHistoryTable"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(36);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setShowGrid(false);
    m_table->setIconSize(QSize(18, 18));
    m_table->setAccessibleName(AppLocalizations::current().historyOfJobName(destinationLabel(m_job)));
    QHeaderView* header = m_table->horizontalHeader();
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    header->setMinimumSectionSize(60);
    // Columns 1 to 8 share the width by weight (Start Time 3, the others 1); Delete is fixed.
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(JobHistoryModel::Delete, QHeaderView::Fixed);
    header->resizeSection(JobHistoryModel::Delete, kDeleteColumnWidth);
    // A title or a value wider than its share stays whole; the values are
    // measured as the runs are read.
    auto* values = new ValueColumnWidths(m_table, {JobHistoryModel::ExecutionType, JobHistoryModel::StartTime,
                                                   JobHistoryModel::ElapsedTime, JobHistoryModel::Status,
                                                   JobHistoryModel::NumBytes, JobHistoryModel::Speed,
                                                   JobHistoryModel::NumFiles, JobHistoryModel::JobType});
    const auto share = [table = m_table, model = m_model, values] { shareHistoryColumns(table, model, values); };
    new HistoryTableResizeWatcher(m_table->viewport(), share);
    connect(values, &ValueColumnWidths::changed, this, share);
    header->setStretchLastSection(false);
    const AppTheme& theme = AppTheme::current();
    // The header is drawn in the theme's colours: the toolkit's own header bar
    // takes no text colour from the table. A selected row is filled with the
    // primary colour under the text colour made for it, as the theme's other
    // selections are, whether the window is in front or not: a tint of the
    // primary colour left the light texts of the dark theme unreadable.
    m_table->setStyleSheet(QStringLiteral("QTableView { background: transparent; border: none; color: %1; "
                                          "selection-background-color: %2; selection-color: %5; }"
                                          "QHeaderView { background: transparent; border: none; }"
                                          "QHeaderView::section { background: %3; color: %1; border: none; "
                                          "border-bottom: 1px solid %4; padding: 4px; font-weight: bold; }")
                               .arg(theme.onSurface.name(), theme.primary.name(),
                                    (theme.dark ? theme.surface : theme.brightSurface).name(QColor::HexArgb),
                                    theme.divider.name(), theme.onPrimary.name()));
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == JobHistoryModel::Delete)
            deleteRow(index.row());
    });
    auto* del = new QShortcut(QKeySequence::Delete, m_table, nullptr, nullptr, Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, [this] {
        const QModelIndex current = m_table->currentIndex();
        if (current.isValid())
            deleteRow(current.row());
    });

    m_unreadable = components::plainLabel(QString());
    m_unreadable->setObjectName(QStringLiteral("historyUnreadable"));
    m_unreadable->setAlignment(Qt::AlignCenter);
    m_unreadable->setWordWrap(true);
    components::setTextColor(m_unreadable, theme.onSurface);
    m_unreadable->hide();

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_table);
    box->addWidget(m_unreadable, 1);
    readHistory();
    if (m_dateRange)
        connect(m_dateRange, &DateRangeHolder::changed, this, &JobHistoryTabContent::reloadHistory);
}

void JobHistoryTabContent::readHistory() {
    const auto rows = History::getHistoryOfJobWithDateRange(m_job.id().value_or(-1), m_fromDate, m_toDate);
    if (!rows) {
        // Runs that could not be read are not "no runs": said where the table would be.
        appLogError(QStringLiteral("readHistory - Error: ") + rows.error());
        m_unreadable->setText(AppLocalizations::current().jobHistoryListUnreadable(rows.error()));
        m_table->hide();
        m_unreadable->show();
        return;
    }
    m_unreadable->hide();
    m_table->show();
    m_model->setRows(rows.value());
}

void JobHistoryTabContent::reloadHistory() {
    if (m_dateRange) {
        m_fromDate = m_dateRange->value().from;
        m_toDate = m_dateRange->value().to;
    }
    readHistory();
}

void JobHistoryTabContent::deleteRow(int row) {
    if (row < 0 || row >= m_model->rows().size())
        return;
    UsageDataCollector::instance().logEvent(QStringLiteral("click_delete_job_history"));
    if (const auto id = m_model->rows()[row].id()) {
        const auto removed = History::remove(*id);
        if (!removed) {
            appLogError(QStringLiteral("History.delete - Error: ") + removed.error());
            AlertNotifier::instance().showAlert(AppLocalizations::current().jobHistoryNotDeleted(removed.error()));
        }
    }
    reloadHistory();
}

// --- Date field -------------------------------------------------------------------

DatePickerField::DatePickerField(const QString& label, const QString& hint, std::function<void(QDate)> onDateSelected,
                                 QWidget* parent)
    : QWidget(parent), m_onDateSelected(std::move(onDateSelected)) {
    const AppTheme& theme = AppTheme::current();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QLabel* caption = components::plainLabel(label);
    components::setTextColor(caption, theme.onSurface);
    column->addWidget(caption);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("datePickerBox"));
    row->setStyleSheet(QStringLiteral("#datePickerBox { background: %1; border: 1px solid %2; border-radius: 4px; }")
                           .arg(theme.brightSurface.name(), theme.dark ? theme.divider.name() : QStringLiteral("#000000")));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(6, 2, 2, 2);
    line->setSpacing(2);
    m_edit = new HintWideLineEdit;
    m_edit->setObjectName(QStringLiteral("dateText"));
    m_edit->setReadOnly(true);
    m_edit->setPlaceholderText(hint);
    m_edit->setFrame(false);
    m_edit->setAccessibleName(label);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }").arg(theme.onSurface.name()));
    line->addWidget(m_edit, 1);
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("calendarButton"));
    button->setIcon(jobIcons::tinted(QStringLiteral("calendar"), theme.onSurface, 18));
    button->setAutoRaise(true);
    button->setAccessibleName(hint);
    button->setToolTip(hint);
    connect(button, &QToolButton::clicked, this, &DatePickerField::selectDate);
    line->addWidget(button);
    column->addWidget(row);
    setFocusProxy(button);
    // 150 wide, or as wide as the hint needs to show whole ("Datum auswählen").
    setMinimumWidth(150);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

QString DatePickerField::text() const { return m_edit->text(); }
void DatePickerField::setText(const QString& text) { m_edit->setText(text); }

void DatePickerField::pick(const QDate& date) {
    if (!date.isValid())
        return;
    m_edit->setText(date.toString(QStringLiteral("MM/dd/yyyy")));
    if (m_onDateSelected)
        m_onDateSelected(date);
}

void DatePickerField::selectDate() {
    auto* calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("datePickerCalendar"));
    calendar->setMinimumDate(QDate(2000, 1, 1));
    calendar->setMaximumDate(QDate(2100, 1, 1));
    calendar->setSelectedDate(QDate::currentDate());
    calendar->setGridVisible(false);
    // Weekend days in the days' own text colour, as the other days (the
    // palette's text on its base): the toolkit's red read 3.4:1 in the dark theme.
    for (int weekday = Qt::Monday; weekday <= Qt::Sunday; ++weekday)
        calendar->setWeekdayTextFormat(Qt::DayOfWeek(weekday), QTextCharFormat());
    const AppLocalizations& t = AppLocalizations::current();
    // The days are a table of the toolkit's own: named as the dialog is.
    calendar->setAccessibleName(t.selectDate());
    if (auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview")))
        days->setAccessibleName(t.selectDate());
    auto* cancel = new CustomTextButton(t.cancel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* ok = new CustomTextButton(t.ok());
    ok->setObjectName(QStringLiteral("okButton"));
    auto* d = new CustomDialog(t.selectDate(), calendar, {cancel, ok});
    d->setObjectName(QStringLiteral("datePickerDialog"));
    QPointer<DatePickerField> self(this);
    connect(cancel, &QAbstractButton::clicked, d, [d] { DialogHost::instance().close(d); });
    const auto choose = [d, calendar, self] {
        const QDate date = calendar->selectedDate();
        DialogHost::instance().close(d);
        if (self)
            self->pick(date);
    };
    connect(ok, &QAbstractButton::clicked, d, choose);
    connect(calendar, &QCalendarWidget::activated, d, choose);
    DialogHost::setDefaultButton(ok); // Return on a day picks it
    DialogHost::instance().show(d);
}

// --- Dialog -----------------------------------------------------------------------

JobHistoryDlg* JobHistoryDlg::show(QList<Job> jobs, int initialIndex) {
    if (jobs.isEmpty())
        return nullptr;
    const AppLocalizations& t = AppLocalizations::current();
    auto* content = new JobHistoryDlg(jobs, initialIndex);
    // Title line with a close icon at its end.
    auto* title = new QWidget;
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(CustomDialog::titleLabel(t.historyOfJobName(jobs.first().title().value_or(QString()))), 1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("closeIconButton"));
    close->setIcon(jobIcons::tinted(QStringLiteral("close"), AppTheme::current().onSecondary, 20));
    close->setAutoRaise(true);
    close->setAccessibleName(t.close());
    titleRow->addWidget(close, 0, Qt::AlignTop);
    auto* d = new CustomDialog(title, content, {});
    d->setObjectName(QStringLiteral("jobHistoryDialog"));
    connect(close, &QToolButton::clicked, d, [d] { DialogHost::instance().close(d); });
    DialogHost::instance().show(d);
    return content;
}

JobHistoryDlg::JobHistoryDlg(QList<Job> jobs, int initialIndex, QWidget* parent)
    : QWidget(parent), m_jobs(std::move(jobs)),
      m_selectedIndex(std::clamp(initialIndex, 0, std::max(0, int(m_jobs.size()) - 1))),
      m_dateRange(new DateRangeHolder(this)) {
    setObjectName(QStringLiteral("jobHistoryContent"));
    const AppLocalizations& t = AppLocalizations::current();
    const AppTheme& theme = AppTheme::current();

    // Tab strip and pages.
    auto* inner = new QWidget;
    auto* innerBox = new QVBoxLayout(inner);
    innerBox->setContentsMargins(0, 0, 0, 0);
    innerBox->setSpacing(0);
    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("jobHistoryTabStrip"));
    m_tabStrip = new QHBoxLayout(strip);
    m_tabStrip->setContentsMargins(0, 0, 0, 0);
    m_tabStrip->setSpacing(0);
    auto* stripScroll = new QScrollArea;
    stripScroll->setWidget(strip);
    stripScroll->setWidgetResizable(true);
    stripScroll->setFixedHeight(kTabStripHeight);
    stripScroll->setFrameShape(QFrame::NoFrame);
    stripScroll->setFocusPolicy(Qt::NoFocus); // the tabs in it are the controls
    stripScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stripScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    stripScroll->setStyleSheet(QStringLiteral("QScrollArea, #jobHistoryTabStrip { background: %1; }").arg(theme.surface.name()));
    innerBox->addWidget(stripScroll);
    m_pages = new QStackedWidget;
    for (const Job& job : m_jobs) {
        auto* page = new JobHistoryTabContent(job, m_dateRange);
        m_tabs << page;
        m_pages->addWidget(page);
    }
    m_pages->setCurrentIndex(m_selectedIndex);
    innerBox->addWidget(m_pages, 1);
    rebuildTabStrip();
    const int width = historyContentWidth();
    auto* container = new CustomContainerInDlg(inner, width, kContentHeight);

    // Action line.
    m_from = new DatePickerField(t.from(), t.selectDate(), [this](QDate d) { onFromPicked(d); });
    m_from->setObjectName(QStringLiteral("fromField"));
    m_to = new DatePickerField(t.to(), t.selectDate(), [this](QDate d) { onToPicked(d); });
    m_to->setObjectName(QStringLiteral("toField"));
    const auto button = [](const QString& name, const QString& text, std::function<void()> onPressed) {
        auto* b = new CustomFilledButton(std::move(onPressed), text);
        b->setObjectName(name);
        b->setAccessibleName(text);
        return b;
    };
    auto* actions = new ActionLines(20, 8);
    actions->setContentsMargins(0, 12, 0, 0);
    actions->addGroup({m_from, m_to}, 12, Qt::AlignLeft);
    const QList<QWidget*> presets{
        button(QStringLiteral("todayButton"), t.today(), [this] { today(); }),
        button(QStringLiteral("yesterdayButton"), t.yesterday(), [this] { yesterday(); }),
        button(QStringLiteral("lastWeekButton"), t.lastWeek(), [this] { lastWeek(); }),
        button(QStringLiteral("lastMonthButton"), t.lastMonth(), [this] { lastMonth(); })};
    actions->addGroup(presets, 8, Qt::AlignLeft);
    const QList<QWidget*> ends{
        button(QStringLiteral("deleteAllButton"), t.deleteAll(), [this] { confirmDeleteAll(); }),
        button(QStringLiteral("closeButton"), t.close(), [this] { DialogHost::instance().close(this); })};
    actions->addGroup(ends, 12, Qt::AlignRight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(container);
    column->addLayout(actions);
    for (DatePickerField* field : {m_from, m_to})
        for (QWidget* w : {static_cast<QWidget*>(field->findChild<QLineEdit*>(QStringLiteral("dateText"))),
                           static_cast<QWidget*>(field->findChild<QToolButton*>(QStringLiteral("calendarButton")))})
            m_actionControls << w;
    m_actionControls << presets << ends;
    orderTabStops();
}

void JobHistoryDlg::orderTabStops() {
    QList<QWidget*> order;
    for (int i = 0; i < m_tabStrip->count(); ++i)
        if (QWidget* tab = m_tabStrip->itemAt(i)->widget())
            order << tab;
    for (JobHistoryTabContent* page : std::as_const(m_tabs))
        order << page->table();
    order << m_actionControls;
    for (qsizetype i = 1; i < order.size(); ++i)
        if (order[i - 1] && order[i])
            QWidget::setTabOrder(order[i - 1], order[i]);
}

void JobHistoryDlg::rebuildTabStrip() {
    while (QLayoutItem* item = m_tabStrip->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    for (int i = 0; i < m_jobs.size(); ++i) {
        const QString label = destinationLabel(m_jobs[i]);
        auto* tab = new CustomTabItem(label, i, m_selectedIndex, i == m_selectedIndex, false, [this, i] { selectTab(i); },
                                      {}, kTabWidth, remoteIcon(m_jobs[i]));
        tab->setObjectName(QStringLiteral("jobHistoryTab%1").arg(i));
        tab->setToolTip(label);
        tab->setAccessibleName(label);
        m_tabStrip->addWidget(tab);
    }
    m_tabStrip->addStretch(1);
    orderTabStops();
}

void JobHistoryDlg::selectTab(int index) {
    if (index < 0 || index >= m_tabs.size())
        return;
    m_selectedIndex = index;
    m_pages->setCurrentIndex(index);
    rebuildTabStrip();
}

QString JobHistoryDlg::shortDate(const QDateTime& time) {
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // The numeric year-month-day form with the full year.
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return QLocale().toString(time.date(), format);
}

void JobHistoryDlg::setRange(const QDateTime& from, const QDateTime& to) {
    m_from->setText(shortDate(from));
    m_to->setText(shortDate(to));
    m_fromDate = from;
    m_toDate = to;
    updateTabs();
}

void JobHistoryDlg::today(const QDateTime& now) { setRange(now, now); }
void JobHistoryDlg::yesterday(const QDateTime& now) { setRange(now.addSecs(-kDaySeconds), now.addSecs(-kDaySeconds)); }
void JobHistoryDlg::lastWeek(const QDateTime& now) { setRange(now.addSecs(-7 * kDaySeconds), now); }
void JobHistoryDlg::lastMonth(const QDateTime& now) { setRange(now.addSecs(-30 * kDaySeconds), now); }

void JobHistoryDlg::onFromPicked(const QDate& date) {
    const QDateTime d(date, QTime(0, 0));
    m_from->setText(shortDate(d));
    m_fromDate = d;
    updateTabs();
}

void JobHistoryDlg::onToPicked(const QDate& date) {
    const QDateTime d(date, QTime(0, 0));
    m_to->setText(shortDate(d));
    m_toDate = d;
    updateTabs();
}

void JobHistoryDlg::updateTabs() {
    if (m_fromDate.isNull() || m_toDate.isNull())
        return;
    m_fromDate = QDateTime(m_fromDate.date(), QTime(0, 0, 0));
    m_toDate = QDateTime(m_toDate.date(), QTime(23, 59, 59));
    m_dateRange->setValue(DateRange{m_fromDate, m_toDate});
}

void JobHistoryDlg::confirmDeleteAll() {
    UsageDataCollector::instance().logEvent(QStringLiteral("click_delete_all_history"));
    const AppLocalizations& t = AppLocalizations::current();
    auto* cancel = new CustomTextButton(t.cancel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* del = new CustomTextButton(t.delete_());
    del->setObjectName(QStringLiteral("deleteButton"));
    const QString label = destinationLabel(m_jobs.value(m_selectedIndex));
    auto* d = new CustomDialog(t.confirmDelete(), CustomDialog::contentLabel(t.deleteAllHistory(label)), {cancel, del});
    d->setFrame(CustomDialog::Frame::Alert);
    d->setObjectName(QStringLiteral("confirmDeleteAllDialog"));
    QPointer<JobHistoryDlg> self(this);
    connect(cancel, &QAbstractButton::clicked, d, [d] { DialogHost::instance().close(d, false); });
    connect(del, &QAbstractButton::clicked, d, [d, self] {
        DialogHost::instance().close(d, true);
        if (self)
            self->deleteAllOfSelected();
    });
    DialogHost::instance().show(d);
}

void JobHistoryDlg::deleteAllOfSelected() {
    if (m_selectedIndex < 0 || m_selectedIndex >= m_jobs.size())
        return;
    if (const auto id = m_jobs[m_selectedIndex].id()) {
        const auto removed = History::deleteAll(*id);
        if (!removed) {
            appLogError(QStringLiteral("History.deleteAll - Error: ") + removed.error());
            AlertNotifier::instance().showAlert(AppLocalizations::current().jobHistoryNotDeleted(removed.error()));
        }
    }
    // Every page reloads without a date filter; the fields keep their texts.
    m_dateRange->setValue(DateRange{});
}
