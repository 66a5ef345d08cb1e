/*
 * Shows one short message at the top of the dialog host's window and removes it after a set time.
 * showTopNotice builds the notice as a child of that window and starts the timer that ends it. The
 * notice then follows the window through an event filter, which places it again on a resize and
 * lifts it over children added later. One shared pointer holds the newest notice, so that a new
 * one can take the old one's place.
 */
#include "view/components/top_notice.h"

#include "theme/app_theme.h"
#include "view/components/component_util.h"
#include "view/components/dialog_host.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// The QPointer turns null by itself when the notice is deleted, so the timer's deletion needs no
// clean-up here.
QPointer<TopNotice>& shownNotice() {
    static QPointer<TopNotice> n;
    return n;
}
} // namespace

TopNotice::TopNotice(const QString& title, const QString& text, QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("topNotice"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    const AppTheme& t = AppTheme::current();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 12, 20, 12);
    col->setSpacing(4);
    m_title = components::plainLabel(title, this);
    m_title->setObjectName(QStringLiteral("topNoticeTitle"));
    QFont bold = t.font();
    bold.setPixelSize(14);
    bold.setBold(true);
    m_title->setFont(bold);
    m_text = components::plainLabel(text, this);
    m_text->setObjectName(QStringLiteral("topNoticeText"));
    m_text->setWordWrap(true);
    QFont normal = t.font();
    normal.setPixelSize(13);
    m_text->setFont(normal);
    for (QLabel* l : {m_title, m_text})
        components::setTextColor(l, t.onSecondary);
    col->addWidget(m_title);
    col->addWidget(m_text);
    setAccessibleName(title + QStringLiteral(": ") + text);
    window->installEventFilter(this);
    place();
    show();
    raise();
}

QString TopNotice::title() const { return m_title->text(); }
QString TopNotice::text() const { return m_text->text(); }

void TopNotice::place() {
    QWidget* w = parentWidget();
    if (!w)
        return;
    // 20 free on each side, within 200 to 420: a window 800 wide gives 420, one of 300 gives 260.
    // The text gets 40 less for the layout's side margins, and must have that width before the
    // height is asked for.
    const int width = std::min(420, std::max(200, w->width() - 40));
    m_text->setFixedWidth(width - 40);
    adjustSize();
    resize(width, sizeHint().height());
    move((w->width() - width) / 2, 16);
}

bool TopNotice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            place();
        else if (event->type() == QEvent::ChildAdded)
            QTimer::singleShot(0, this, [this] { raise(); }); // stays above dialogs opened later
    }
    return false;
}

void TopNotice::paintEvent(QPaintEvent*) {
    const AppTheme& t = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppTheme::withAlpha(t.onSecondary, 40), 1));
    p.setBrush(t.dialogBackground);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

QPointer<TopNotice> showTopNotice(const QString& title, const QString& text, int ms) {
    QWidget* window = DialogHost::instance().window();
    if (!window)
        return {};
    if (shownNotice())
        shownNotice()->deleteLater();
    auto* notice = new TopNotice(title, text, window);
    shownNotice() = notice;
    // With the notice as its context, the timer ends with a notice that was replaced and deleted
    // earlier.
    QTimer::singleShot(ms, notice, &QObject::deleteLater);
    return notice;
}

TopNotice* currentTopNotice() { return shownNotice(); }
