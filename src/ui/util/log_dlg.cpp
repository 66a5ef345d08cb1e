/*
 * Shows the application log as a scrolling list of cards in a dialog. The model copies the entries
 * the logger holds when the view opens and then follows its signal, so an open log keeps growing.
 * The delegate measures each card and later paints it; both steps must use the same font, paddings
 * and gap, or messages get cut off. Model and delegate belong to the view and go away with it.
 */
#include "util/log_dlg.h"

#include "model/global.h"
#include "theme/app_theme.h"
#include "util/ui_texts.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"

#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {
constexpr quint32 kBackground = 0xFF212121u;
constexpr quint32 kCard = 0xFF313131u;
constexpr int kPad = 10;
constexpr int kGap = 6;

QColor levelColor(LogLevel level) {
    switch (level) {
    case LogLevel::Debug: return QColor(0x9E, 0x9E, 0x9E);
    case LogLevel::Info: return QColor(0x42, 0xA5, 0xF5);
    case LogLevel::Warning: return QColor(0xFF, 0xA7, 0x26);
    case LogLevel::Error:
    case LogLevel::Critical: return QColor(0xEF, 0x53, 0x50);
    case LogLevel::Verbose: return QColor(0x66, 0xBB, 0x6A);
    }
    // Reached only by a value outside the listed levels; the switch has no default, so compilers
    // can warn when a new level is not handled.
    return Qt::white;
}

class LogCardDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int width = std::max(100, option.rect.width() > 0 ? option.rect.width() : 760);
        // The width left for the message once the card's gap and padding are taken off both sides:
        // 760 gives 760 - 20 - 12 = 728. The huge height lets a message wrap over as many lines as
        // it needs. The body rectangle in paint has to come out equally wide, or the lines would
        // break differently from what was measured.
        const QRect textRect(0, 0, width - 2 * kPad - 2 * kGap, 100000);
        QFont f = option.font;
        const QFontMetrics fm(f);
        const QRect b = fm.boundingRect(textRect, Qt::TextWordWrap, index.data(Qt::DisplayRole).toString());
        // From top to bottom: the gap above the card, the padding, the heading line, 4 pixels, the
        // wrapped message and the padding below. A change here needs the same change in paint.
        return {width, kGap + kPad + fm.height() + 4 + b.height() + kPad};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The cast is unchecked, so this delegate works only on a view whose model is a
        // LogEntryModel itself, not a proxy around one.
        const auto* model = static_cast<const LogEntryModel*>(index.model());
        const LogEntry& e = model->entry(index.row());
        // The painter is shared with the items drawn next, so pen, brush and font are put back at
        // the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // No gap at the bottom: the next card brings its own at the top, so neighbours stand 6
        // pixels apart, not 12.
        const QRectF card = QRectF(option.rect).adjusted(kGap, kGap, -kGap, 0);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor::fromRgba(kCard));
        p->drawRoundedRect(card, 6, 6);
        const QFontMetrics fm(option.font);
        QRect head = card.toRect().adjusted(kPad, kPad, -kPad, 0);
        head.setHeight(fm.height());
        p->setFont(option.font);
        p->setPen(levelColor(e.level));
        const QString level = Logger::levelName(e.level).toUpper();
        p->drawText(head, Qt::AlignLeft | Qt::AlignVCenter, level);
        p->setPen(QColor(0xBD, 0xBD, 0xBD));
        // The time starts 12 pixels after the level name, whose width differs from level to level.
        p->drawText(head.adjusted(fm.horizontalAdvance(level) + 12, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    e.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        const QRect body = card.toRect().adjusted(kPad, kPad + fm.height() + 4, -kPad, -kPad);
        p->setPen(Qt::white);
        p->drawText(body, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, e.message);
        p->restore();
    }
};
} // namespace

LogEntryModel::LogEntryModel(Logger& logger, QObject* parent) : QAbstractListModel(parent) {
    // Copied before connecting, so an entry already in the log is not also added through the
    // signal.
    m_entries = logger.entries();
    connect(&logger, &Logger::entryAdded, this, &LogEntryModel::add);
}

int LogEntryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_entries.size()); }

QVariant LogEntryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return entry(index.row()).message;
    return {};
}

void LogEntryModel::add(const LogEntry& e) {
    // Newest first: a new entry is row 0. The log keeps its most recent entries only.
    beginInsertRows(QModelIndex(), 0, 0);
    // The list runs oldest first, the reverse of the rows, so the entry announced as row 0 goes to
    // its end. It must be added between the begin and end calls, because the view relies on the
    // row count changing only there.
    m_entries.append(e);
    endInsertRows();
    if (m_entries.size() > Logger::kCapacity) {
        // The oldest entry is the first in the list but the last row. If the capacity were 3, a
        // fourth entry would make four rows: row 3 is announced as removed and the list's first
        // element is dropped.
        beginRemoveRows(QModelIndex(), int(m_entries.size()) - 1, int(m_entries.size()) - 1);
        m_entries.removeFirst();
        endRemoveRows();
    }
}

LogView::LogView(Logger& logger, QWidget* parent) : QListView(parent), m_model(new LogEntryModel(logger, this)) {
    setObjectName(QStringLiteral("logView"));
    setModel(m_model);
    setItemDelegate(new LogCardDelegate(this));
    // Card heights depend on how the message wraps, so one size cannot stand for all; Adjust lays
    // the cards out again when the view's width changes.
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setWordWrap(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    // A long message can be taller than the view, and scrolling by whole items would jump over
    // parts of it.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    QPalette p = palette();
    p.setColor(QPalette::Base, QColor::fromRgba(kBackground));
    p.setColor(QPalette::Window, QColor::fromRgba(kBackground));
    p.setColor(QPalette::Text, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
    viewport()->setAutoFillBackground(true);
    // The delegate gets this font through its style option, both for measuring and for painting.
    QFont f = AppTheme::current().font();
    f.setPixelSize(12);
    setFont(f);
}

namespace {
// Asks for 800 × 800 and gives way in a smaller window.
class LogBox : public QWidget {
public:
    QSize sizeHint() const override { return {800, 800}; }
};
} // namespace

void openLogView() {
    auto* box = new LogBox;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LogView(Global::logger()));
    // Together with the size hint this keeps the box from growing past 800 pixels, while the
    // minimum keeps the log usable in a small window.
    box->setMaximumSize(800, 800);
    box->setMinimumSize(320, 200);
    box->setObjectName(QStringLiteral("logBox"));
    auto* close = new CustomTextButton(uiText::close());
    close->setObjectName(QStringLiteral("closeButton"));
    auto* d = new CustomDialog(uiText::applicationLog(), box, {close});
    d->setFrame(CustomDialog::Frame::Alert);
    d->setObjectName(QStringLiteral("logDialog"));
    QObject::connect(close, &QAbstractButton::clicked, d, [d] { DialogHost::instance().close(d); });
    DialogHost::setDefaultButton(close); // Return in the log closes it
    DialogHost::instance().show(d);
}
