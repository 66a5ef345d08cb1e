#include "view/components/custom_dialog.h"

#include "theme/app_theme.h"
#include "view/components/component_util.h"
#include "view/components/dialog_host.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
// The dialog's body: as large as its content wants, and scrolled when the dialog
// is given less height than that (a small screen), so that the title and the row
// of actions stay in view.
class DialogBody : public QScrollArea {
public:
    explicit DialogBody(QWidget* content) {
        setObjectName(QStringLiteral("dialogBody"));
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setStyleSheet(QStringLiteral("QScrollArea#dialogBody { background: transparent; }"));
        viewport()->setAutoFillBackground(false);
        // setWidget turns the content's background filling on; keep what it had.
        const bool filled = content->autoFillBackground();
        setWidget(content);
        content->setAutoFillBackground(filled);
        setSizePolicy(content->sizePolicy());
    }

    QSize sizeHint() const override {
        QWidget* w = widget();
        if (!w)
            return {};
        QSize s = w->sizeHint().expandedTo(w->minimumSize()).expandedTo(w->minimumSizeHint());
        if (w->hasHeightForWidth())
            s.setHeight(std::max(w->minimumSize().height(), w->heightForWidth(s.width())));
        return s;
    }

    QSize minimumSizeHint() const override {
        QWidget* w = widget();
        if (!w)
            return {};
        const QSize least = w->minimumSize().expandedTo(w->minimumSizeHint());
        // Room for the scroll bar when the height runs short.
        return {least.width() + verticalScrollBar()->sizeHint().width(), std::min(least.height(), 80)};
    }

    bool hasHeightForWidth() const override { return widget() && widget()->hasHeightForWidth(); }

    // The content's layout answers without its own minimum and maximum height (a
    // content of fixed height with a wrapped line in it would be given less and
    // scrolled at once, in a window with room to spare).
    int heightForWidth(int width) const override {
        QWidget* w = widget();
        if (!w)
            return -1;
        const int h = w->heightForWidth(width);
        return h < 0 ? h : std::clamp(h, w->minimumHeight(), w->maximumHeight());
    }

protected:
    // A content whose height follows its width (a line of controls that wraps)
    // is narrower beside the scroll bar, and so taller: once shown, the bar
    // would keep itself (the toolkit measures the content at the narrower
    // width) even when the body has grown to the content's whole height. The
    // bar is kept off while the content fits the body's whole width.
    void resizeEvent(QResizeEvent* e) override {
        fitScrollBar();
        QScrollArea::resizeEvent(e);
    }
    // The content's wish changed (a text, a font, a control shown): the body's
    // own wish follows, and with it the dialog and the layer that places it.
    bool viewportEvent(QEvent* e) override {
        if (e->type() == QEvent::LayoutRequest) {
            fitScrollBar();
            updateGeometry();
        }
        return QScrollArea::viewportEvent(e);
    }

private:
    void fitScrollBar() {
        QWidget* w = widget();
        if (!w || !w->hasHeightForWidth())
            return;
        const QSize room = maximumViewportSize();
        const int least = std::max(w->minimumWidth(), w->minimumSizeHint().width());
        const bool fits = room.width() >= least && w->heightForWidth(room.width()) <= room.height();
        const Qt::ScrollBarPolicy policy = fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
        if (verticalScrollBarPolicy() != policy)
            setVerticalScrollBarPolicy(policy);
    }
};
} // namespace

CustomDialog::CustomDialog(QWidget* title, QWidget* content, QList<QWidget*> actions,
                           std::optional<double> contentVerticalPadding, QWidget* parent)
    : QWidget(parent) {
    build(title, content, std::move(actions), contentVerticalPadding);
}

CustomDialog::CustomDialog(const QString& title, QWidget* content, QList<QWidget*> actions,
                           std::optional<double> contentVerticalPadding, QWidget* parent)
    : QWidget(parent) {
    build(titleLabel(title), content, std::move(actions), contentVerticalPadding);
}

QLabel* CustomDialog::titleLabel(const QString& text) {
    QLabel* l = components::plainLabel(text);
    l->setObjectName(QStringLiteral("dialogTitle"));
    QFont f = AppTheme::current().font();
    f.setPixelSize(25);
    l->setFont(f);
    components::setTextColor(l, AppTheme::current().onSecondary);
    return l;
}

QLabel* CustomDialog::contentLabel(const QString& text) {
    QLabel* l = components::plainLabel(text);
    l->setObjectName(QStringLiteral("dialogText"));
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont f = AppTheme::current().font();
    f.setPixelSize(14);
    l->setFont(f);
    components::setTextColor(l, AppTheme::current().onSecondary);
    return l;
}

void CustomDialog::build(QWidget* title, QWidget* content, QList<QWidget*> actions, std::optional<double> vpad) {
    setObjectName(QStringLiteral("customDialog"));
    setAttribute(Qt::WA_StyledBackground, false);
    m_title = title;
    m_content = content;
    m_actions = actions;
    m_contentVerticalPadding = static_cast<int>(std::lround(vpad.value_or(25.0)));
    setMinimumWidth(280);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (title) {
        auto* titleBox = new QHBoxLayout;
        titleBox->setContentsMargins(24, 24, 24, 0);
        titleBox->addWidget(title);
        outer->addLayout(titleBox);
    }
    m_contentBox = new QVBoxLayout;
    m_contentBox->setContentsMargins(28, m_contentVerticalPadding, 28, m_contentVerticalPadding);
    if (content)
        m_contentBox->addWidget(new DialogBody(content));
    outer->addLayout(m_contentBox, 1);
    if (!actions.isEmpty()) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(24, 0, 24, 24);
        row->setSpacing(8);
        row->addStretch(1);
        for (QWidget* a : actions)
            row->addWidget(a);
        outer->addLayout(row);
    }
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &CustomDialog::applyTheme);
    applyTheme();
}

void CustomDialog::setFrame(Frame frame) {
    m_frame = frame;
    update();
}

void CustomDialog::setContentHorizontalPadding(int px) {
    m_contentBox->setContentsMargins(px, m_contentVerticalPadding, px, m_contentVerticalPadding);
}

void CustomDialog::applyTheme() {
    const AppTheme& t = AppTheme::current();
    if (auto* l = qobject_cast<QLabel*>(m_title))
        components::setTextColor(l, t.onSecondary);
    if (auto* l = qobject_cast<QLabel*>(m_content))
        components::setTextColor(l, m_frame == Frame::Custom ? t.onSurface : t.onSecondary);
    update();
}

void CustomDialog::paintEvent(QPaintEvent*) {
    const AppTheme& t = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_frame == Frame::Custom) {
        p.setPen(QPen(t.primary, 1));
        p.setBrush(t.surface);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(t.dialogBackground);
    }
    p.drawRoundedRect(r, 10, 10);
}

CustomTextButton::CustomTextButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QFont f = AppTheme::current().font();
    f.setPixelSize(14);
    f.setWeight(QFont::Medium);
    setFont(f);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, qOverload<>(&QWidget::update));
    // The mark of the button Return presses moves with the focus.
    connect(qApp, &QApplication::focusChanged, this, [this] {
        if (DialogHost::isDefaultButton(this))
            update();
    });
}

QSize CustomTextButton::sizeHint() const {
    const QFontMetrics fm(font());
    return {std::max(64, fm.horizontalAdvance(text()) + 24), 40};
}

void CustomTextButton::setColor(const QColor& color) {
    m_color = color;
    update();
}

void CustomTextButton::enterEvent(QEnterEvent* e) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(e);
}
void CustomTextButton::leaveEvent(QEvent* e) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void CustomTextButton::keyPressEvent(QKeyEvent* e) {
    // Return presses the button that has the focus, as Space does.
    if (!components::handleButtonKey(this, e, false))
        QAbstractButton::keyPressEvent(e);
}

void CustomTextButton::paintEvent(QPaintEvent*) {
    const AppTheme& t = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_color.value_or(t.primary);
    const QRectF r = QRectF(rect());
    // A light tint under the pointer and while pressed, faint enough that the
    // label stays readable on it; the focus shows as a ring, not as a tint.
    if (isEnabled() && (isDown() || m_hovered)) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::withAlpha(color, isDown() ? 16 : 12));
        p.drawRoundedRect(r, height() / 2.0, height() / 2.0);
    }
    // The button Return presses in its dialog is outlined in its label's colour.
    if (DialogHost::returnPresses(this)) {
        p.setPen(QPen(color, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), height() / 2.0 - 1, height() / 2.0 - 1);
    }
    // A button that cannot be used is drawn dimmed.
    p.setPen(isEnabled() ? color : AppTheme::withOpacity(t.onSecondary, 0.38));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus() && isEnabled())
        components::paintFocusRing(p, r, height() / 2.0, components::focusRingColor());
}
