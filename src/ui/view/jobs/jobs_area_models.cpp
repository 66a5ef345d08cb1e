#include "view/jobs/jobs_area_models.h"

#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "view/jobs/job_icons.h"

#include <QPainter>
#include <algorithm>

namespace {

constexpr int kIconButtonSize = 18;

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
    default: return {};
    }
}

QIcon expandIcon(bool expanded) {
    return jobIcons::tinted(expanded ? QStringLiteral("remove_circle") : QStringLiteral("add_circle"),
                            AppTheme::current().onSurface, kIconButtonSize);
}

QIcon typeIcon(const QString& label) {
    QIcon base(jobIcons::getImagePathForJobType(label));
    QIcon out;
    for (const qreal dpr : {1.0, 2.0}) {
        QPixmap pm = base.pixmap(QSize(16, 16), dpr);
        QPixmap tinted(pm.size());
        tinted.setDevicePixelRatio(pm.devicePixelRatio());
        tinted.fill(Qt::transparent);
        QPainter p(&tinted);
        p.drawPixmap(0, 0, pm);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(tinted.rect(), AppTheme::current().onSurface);
        p.end();
        out.addPixmap(tinted);
    }
    return out;
}

int centre() { return int(Qt::AlignCenter); }
int left() { return int(Qt::AlignLeft | Qt::AlignVCenter); }
int right() { return int(Qt::AlignRight | Qt::AlignVCenter); }

} // namespace

// --- Transferring -----------------------------------------------------------------

QString TransferringModel::keyOf(const JobStatsItemContent& r) const {
    return QString::number(r.jobId) + (r.isChild ? QStringLiteral("/f/") + r.fileName : QStringLiteral("/j"));
}

int TransferringModel::columnWidth(int column) {
    static const int widths[ColumnCount] = {50, 110, 190, 190, 140, 90, 130, 100, 80, 70, 70};
    return column >= 0 && column < ColumnCount ? widths[column] : 0;
}

QVariant TransferringModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const JobStatsItemContent& r = m_rows[index.row()];
    const int c = index.column();
    const AppLocalizations& t = AppLocalizations::current();
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (c) {
        case Job: return r.isChild ? QString() : r.jobType;
        case Source: return r.getSrcRemotePath();
        case Destination: return r.getDstRemotePath();
        case Received: return r.receivedSize() + QStringLiteral("/ ") + r.displaySize();
        case Speed: return r.displaySpeedText();
        case Percentage: return r.displayPercentage();
        case TimeLeft: return r.getRemainingTime();
        case JobId: return r.isChild ? QString() : QString::number(r.jobId);
        case Expand:
            if (role == Qt::ToolTipRole && !r.isChild)
                return r.isExpanded ? t.collapse() : t.expand();
            return {};
        case Cancel: return role == Qt::ToolTipRole && !r.isChild ? QVariant(t.cancel()) : QVariant();
        default: return {};
        }
    }
    if (role == Qt::DecorationRole && !r.isChild) {
        if (c == Expand)
            return expandIcon(r.isExpanded);
        if (c == Job)
            return typeIcon(r.jobType);
        if (c == Cancel)
            return jobIcons::tinted(QStringLiteral("cancel"), AppTheme::current().onSurface, kIconButtonSize);
    }
    if (role == Qt::AccessibleTextRole && !r.isChild) {
        if (c == Expand)
            return r.isExpanded ? t.collapse() : t.expand();
        if (c == Cancel)
            return t.cancel();
    }
    if (role == Qt::UserRole && c == Progress)
        return r.getProgress();
    if (role == Qt::TextAlignmentRole) {
        if (c == Source || c == Destination)
            return left();
        if (c == Received || c == Speed)
            return right();
        return centre();
    }
    return commonRole(index.row(), role);
}

QVariant TransferringModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return centre();
    if (role != Qt::DisplayRole)
        return {};
    const AppLocalizations& t = AppLocalizations::current();
    switch (section) {
    case Job: return t.job();
    case Source: return t.source();
    case Destination: return t.destination();
    case Received: return t.receivedSize();
    case Speed: return t.speed();
    case Progress: return t.progress();
    case Percentage: return t.percentage();
    case TimeLeft: return t.timeLeft();
    case JobId: return t.jobId();
    case Cancel: return t.cancel();
    default: return QString();
    }
}

// --- Completed --------------------------------------------------------------------

QString CompletedModel::keyOf(const TransferredJobContent& r) const { return r.rowKey; }

int CompletedModel::columnWidth(int column) {
    static const int widths[ColumnCount] = {50, 110, 200, 200, 100, 165, 110, 90, 120, 130, 75, 70};
    return column >= 0 && column < ColumnCount ? widths[column] : 0;
}

QVariant CompletedModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const TransferredJobContent& r = m_rows[index.row()];
    const int c = index.column();
    const AppLocalizations& t = AppLocalizations::current();
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (c) {
        case Job: return r.isChild ? QString() : r.jobType;
        case Source: return r.getSrcRemotePath();
        case Destination: return r.getDstRemotePath();
        case Status:
            // The tooltip of a failed run tells rclone's reason when it is known.
            if (role == Qt::ToolTipRole && !r.isChild && r.failed && !r.failure.isEmpty())
                return r.failure;
            return r.statusText();
        case StartedAt: return r.getFormattedStartTime();
        case TimeSpent: return r.isChild ? QString() : r.timeSpent;
        case Files: return r.getFiles();
        case Size: return r.displaySize();
        case Speed: return r.displaySpeedText();
        case JobId: return r.isChild ? QString() : QString::number(r.jobId);
        case Expand:
            if (role == Qt::ToolTipRole && !r.isChild)
                return r.isExpanded ? t.collapse() : t.expand();
            return {};
        case Delete: return role == Qt::ToolTipRole && !r.isChild ? QVariant(t.delete_()) : QVariant();
        default: return {};
        }
    }
    if (role == Qt::DecorationRole && !r.isChild) {
        if (c == Expand)
            return expandIcon(r.isExpanded);
        if (c == Job)
            return typeIcon(r.jobType);
        if (c == Delete)
            return jobIcons::tinted(QStringLiteral("delete"), AppTheme::current().onSurface, 15);
    }
    if (role == Qt::AccessibleTextRole && !r.isChild) {
        if (c == Expand)
            return r.isExpanded ? t.collapse() : t.expand();
        if (c == Delete)
            return t.delete_();
    }
    if (role == Qt::ForegroundRole && c == Status && r.statusIsError())
        return AppTheme::current().error;
    if (role == Qt::TextAlignmentRole) {
        if (c == Source || c == Destination)
            return left();
        if (c == Files || c == Size || c == Speed)
            return right();
        return centre();
    }
    return commonRole(index.row(), role);
}

QVariant CompletedModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return centre();
    if (role != Qt::DisplayRole)
        return {};
    const AppLocalizations& t = AppLocalizations::current();
    switch (section) {
    case Job: return t.job();
    case Source: return t.source();
    case Destination: return t.destination();
    case Status: return t.status();
    case StartedAt: return t.startedAt();
    case TimeSpent: return t.timeSpent();
    case Files: return t.files();
    case Size: return t.size();
    case Speed: return t.speed();
    case JobId: return t.jobId();
    case Delete: return t.delete_();
    default: return QString();
    }
}

// --- Log --------------------------------------------------------------------------

QString JobStateLogModel::keyOf(const JobStateLogItem& r) const {
    return QString::number(r.time.toMSecsSinceEpoch()) + QLatin1Char('/') + r.level + QLatin1Char('/') + r.jobType +
           QLatin1Char('/') + QString::number(int(r.status)) + QLatin1Char('/') + r.message;
}

int JobStateLogModel::columnWidth(int column) {
    static const int widths[ColumnCount] = {220, 100, 120, 350, 0};
    return column >= 0 && column < ColumnCount ? widths[column] : 0;
}

QString JobStateLogModel::outcomeText(const JobStateLogItem& item) {
    const AppLocalizations& t = AppLocalizations::current();
    switch (item.status) {
    case OperationStatus::success: return t.operationSuccess(item.jobType);
    case OperationStatus::failed: return t.operationFail(item.jobType);
    case OperationStatus::exception: return t.operationError(item.jobType);
    }
    return {};
}

QVariant JobStateLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const JobStateLogItem& r = m_rows[index.row()];
    const int c = index.column();
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (c) {
        case Time: return logTimeText(r.time);
        case EventType: return r.level;
        case JobType: return r.jobType;
        case Message: return outcomeText(r);
        case Details: return r.message;
        default: return {};
        }
    }
    if (role == kSortRole && c == Time)
        return r.time;
    if (role == Qt::TextAlignmentRole)
        return (c == Time || c == Details) ? left() : centre();
    return commonRole(index.row(), role);
}

QVariant JobStateLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return centre();
    if (role != Qt::DisplayRole)
        return {};
    const AppLocalizations& t = AppLocalizations::current();
    switch (section) {
    case Time: return t.time();
    case EventType: return t.eventType();
    case JobType: return t.jobType();
    case Message: return t.message();
    case Details: return t.details();
    default: return QString();
    }
}

// --- Progress bar -----------------------------------------------------------------

void ProgressBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.isValid())
        painter->fillRect(option.rect, background.value<QColor>());
    const double progress = std::clamp(index.data(Qt::UserRole).toDouble(), 0.0, 1.0);
    const QRect bar = option.rect.adjusted(10, option.rect.height() / 2 - 3, -10, -(option.rect.height() / 2 - 3));
    const AppTheme& t = AppTheme::current();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(AppTheme::withOpacity(t.primary, 0.2));
    painter->drawRoundedRect(bar, 3, 3);
    if (progress > 0) {
        QRect filled = bar;
        filled.setWidth(std::max(1, int(bar.width() * progress)));
        painter->setBrush(t.primary);
        painter->drawRoundedRect(filled, 3, 3);
    }
    painter->restore();
}
