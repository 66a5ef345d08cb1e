/*
 * Shows a message in a bar at the bottom of the host window, one at a time. showSnackBar logs the
 * text, retires the previous bar and creates the next; the constructor styles, places and shows it
 * and starts the timer that removes it. As a child of the window, the bar filters the window's
 * events to follow its size and stay on top.
 */
#include "view/components/snack_bar.h"

#include "theme/app_theme.h"
#include "util/log.h"
#include "view/components/accessible_names.h"
#include "view/components/component_util.h"
#include "view/components/dialog_host.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace {
// A QPointer becomes null by itself when the bar is deleted, whether by its timer, by a newer
// message or along with its parent window.
QPointer<SnackBar>& shown() {
    static QPointer<SnackBar> bar;
    return bar;
}
constexpr int kMargin = 16;
constexpr int kMaxWidth = 720;
} // namespace

void showSnackBar(const QString& text, SnackBarKind kind, int durationMs) {
    appLogInfo(QStringLiteral("Message: ") + text);
    // The old bar goes even when no window is found below. It vanishes at once, while its deletion
    // waits for the event loop.
    if (SnackBar* old = shown()) {
        old->hide();
        old->deleteLater();
    }
    QWidget* window = DialogHost::instance().window();
    if (!window)
        return;
    shown() = new SnackBar(window, text, kind, durationMs);
}

SnackBar* SnackBar::current() { return shown(); }

SnackBar::SnackBar(QWidget* window, const QString& text, SnackBarKind kind, int durationMs)
    : QWidget(window), m_label(components::plainLabel(text, this)), m_kind(kind), m_durationMs(durationMs) {
    setObjectName(QStringLiteral("snackBar"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text);
    m_label->setObjectName(QStringLiteral("snackBarText"));
    m_label->setWordWrap(true);
    QFont f = AppTheme::current().font();
    f.setPixelSize(14);
    m_label->setFont(f);
    const AppTheme& theme = AppTheme::current();
    // Red carries white text and orange black text (white on orange is barely
    // readable); the plain bar inverts the surface.
    components::setTextColor(m_label, kind == SnackBarKind::plain      ? theme.surface
                                      : kind == SnackBarKind::repaired ? QColor(Qt::black)
                                                                       : QColor(Qt::white));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->addWidget(m_label);
    window->installEventFilter(this);
    // Comes after the font and the layout are set, because the height is measured from the wrapped
    // text.
    place();
    // Read out by a screen reader as it appears.
    components::markAsAlert(this);
    show();
    raise();
    // With the bar as context object, the callback is dropped if the bar is deleted earlier.
    QTimer::singleShot(durationMs, this, [this] {
        hide();
        deleteLater();
    });
}

QString SnackBar::text() const { return m_label->text(); }

QColor SnackBar::background() const {
    switch (m_kind) {
    case SnackBarKind::failure:
        return QColor(0xC6, 0x28, 0x28); // red, dark enough for white text
    case SnackBarKind::repaired:
        return QColor(0xFF, 0x98, 0x00); // orange
    case SnackBarKind::plain:
        break;
    }
    return AppTheme::current().onSurface;
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // Dialogs opened later go on top of the window; the message stays visible.
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded)
        QTimer::singleShot(0, this, [this] { raise(); });
    // The window still handles each event itself; the bar only watches.
    return false;
}

void SnackBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(background());
    p.drawRoundedRect(QRectF(rect()), 4, 4);
}

void SnackBar::place() {
    const QWidget* w = parentWidget();
    // A window 1000 wide gives a centred bar of 720 at x = 140; one 400 wide gives 368, leaving 16
    // on each side.
    const int width = qMin(kMaxWidth, w->width() - 2 * kMargin);
    const int height = qMax(48, layout()->heightForWidth(width));
    setGeometry((w->width() - width) / 2, w->height() - height - kMargin, width, height);
}
