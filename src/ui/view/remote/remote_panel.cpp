/*
 * Draws the card for one remote: icon, name and type, storage use as a ring chart with a legend,
 * and buttons to open, edit or delete it; the compact form has no ring and just the open button.
 * Usage arrives through the coroutine fetchUsage, which hands the answer to showUsage or
 * showUsageText; they record m_usageState, and showUsage also m_lastAbout, so a resize or language
 * change can redraw without asking again. UsagePie animates from what is on screen to new
 * sections, using a section's colour as its identity. Deleting runs through an alias check, a
 * confirmation and a second coroutine. Both coroutines hold the card by QPointer, since it may be
 * destroyed while they wait.
 */
#include "view/remote/remote_panel.h"

#include "controller/api/api_remotes.h"
#include "controller/fetch_remote_list.h"
#include "controller/remote_controller.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/analytics/usage_data_collector.h"
#include "util/dlg_util.h"
#include "util/filesize_formatter.h"
#include "view/components/busy_indicator.h"
#include "view/components/component_util.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"
#include "view/components/material_icon.h"
#include "view/components/snack_bar.h"
#include "view/explorer/explorer_panel_keys.h"
#include "view/remote/remote_config_dialog.h"
#include "view/remote/remote_icon.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtMath>

namespace {
// Asks for the current translations at each call instead of keeping a reference, so texts built
// after a language change use the new language.
const AppLocalizations& panelTr() { return AppLocalizations::current(); }
const QColor kBorder(0xE0, 0xE0, 0xE0);

// Rounds to whole pixels and keeps at least 1, because QFont accepts no pixel size of zero or
// less. Callers pass scaled sizes: a base of 7 at scale 0.8 gives 5.6, so 6 px.
QFont fontPx(double px, QFont::Weight weight = QFont::Normal) {
    QFont f = AppTheme::current().font();
    f.setPixelSize(qMax(1, qRound(px)));
    f.setWeight(weight);
    return f;
}

// The least room between a card's buttons, and the least size of their letters.
constexpr int kCardButtonGap = 6;
constexpr int kSmallestButtonFont = 9;

// An outlined card button: grey border, rounded corners, an optional icon before the text.

class CardButton : public QAbstractButton {
public:
    CardButton(const QString& text, const QString& icon, QWidget* parent = nullptr)
        : QAbstractButton(parent), m_icon(icon) {
        setText(text);
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Makes Qt repaint when the pointer enters or leaves, which the underMouse() test in
        // paintEvent relies on.
        setAttribute(Qt::WA_Hover);
        // Never narrower than its text.
        setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    }
    void setRadius(int r) { m_radius = r; }
    // Text width plus 21 for an icon (16 and a gap of 5) plus 20 of padding, so a 40 px text with
    // an icon asks for 81. The result depends on the current font: applyMetrics sets a font first
    // and then reads this hint to see whether the buttons fit. The minimum size is folded in so
    // that the compact button's 50 by 30 counts there too.
    QSize sizeHint() const override {
        const int iconW = m_icon.isEmpty() ? 0 : 16 + 5;
        return {qMax(minimumWidth(), QFontMetrics(font()).horizontalAdvance(text()) + iconW + 20),
                qMax(minimumHeight(), QFontMetrics(font()).height() + 12)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& t = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kBorder, 1));
        // The tint shows on hover or focus and doubles in strength while the button is held down.
        p.setBrush(underMouse() || hasFocus() ? AppTheme::withOpacity(t.onSurface, isDown() ? 0.12 : 0.06)
                                              : QColor(Qt::transparent));
        // The half-pixel inset puts the 1 px pen on pixel centres, so the border stays sharp and
        // inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
        if (hasFocus())
            components::paintFocusRing(p, QRectF(rect()), m_radius, components::focusRingColor());
        const int textW = QFontMetrics(font()).horizontalAdvance(text());
        const int iconW = m_icon.isEmpty() ? 0 : 16 + 5;
        // Icon and text are centred as one group; the text is then drawn left-aligned from where
        // the icon and its gap end. The icon widths must agree with those in sizeHint.
        int x = (width() - textW - iconW) / 2;
        if (!m_icon.isEmpty()) {
            // In the text's colour: the theme's secondary colour is too faint on a dark card.
            p.drawPixmap(x, (height() - 16) / 2, components::materialPixmap(m_icon, t.onSurface, 16, devicePixelRatioF()));
            x += iconW;
        }
        p.setPen(t.onSurface);
        p.setFont(font());
        p.drawText(QRect(x, 0, textW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString m_icon;
    int m_radius = 8;
};

// One legend row: a dot in the quantity's colour, the label, the size.
QWidget* legendRow(const QString& label, qint64 bytes, const QColor& color, const RemotePanel::Metrics& m) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("legendRow"));
    row->setFixedWidth(qRound(130 * m.scale));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(5);
    auto* dot = new QLabel;
    const int d = qMax(2, m.baseFont - 2);
    // Drawn at twice the size and marked with a pixel ratio of 2, so the dot stays smooth on dense
    // screens while taking up d logical pixels.
    QPixmap pm(d * 2, d * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label; a pixmap
        // should not be copied while it is being painted on.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(0, 0, d, d));
    }
    dot->setPixmap(pm);
    h->addWidget(dot);
    QLabel* text = components::plainLabel(label);
    text->setObjectName(QStringLiteral("legendLabel"));
    text->setFont(fontPx(m.baseFont * m.scale));
    components::setTextColor(text, AppTheme::current().text);
    h->addWidget(text, 1);
    QLabel* value = components::plainLabel(readableFileSize(bytes));
    value->setObjectName(QStringLiteral("legendValue"));
    value->setFont(fontPx(m.baseFont * m.scale));
    // The dot carries the chart's colour; the figure is read in the text colour.
    components::setTextColor(value, AppTheme::current().text);
    h->addWidget(value);
    return row;
}
} // namespace

// --- Sections and pie -------------------------------------------------------------

QList<UsageSection> usageSections(const RemoteAbout& about) {
    const double used = about.used < 1 ? 0 : double(about.used);
    const double free = about.free < 1 ? 0 : double(about.free);
    const bool hasOther = about.other != -1;
    const double other = hasOther ? double(qMax<qint64>(0, about.other)) : 0;
    const double total = used + free + other;
    QList<std::pair<double, QColor>> parts{{used, RemotePanel::kUsedColor}, {free, RemotePanel::kFreeColor}};
    if (hasOther)
        parts.append({other, RemotePanel::kOtherColor});
    QList<UsageSection> sections;
    for (const auto& [quantity, color] : parts) {
        UsageSection s;
        s.value = total > 0 ? quantity / total * 100.0 : 0.0;
        s.color = color;
        s.title = QString::number(s.value, 'f', 1) + QLatin1Char('%');
        sections.append(s);
    }
    return sections;
}

UsagePie::UsagePie(QList<UsageSection> sections, QWidget* parent) : QWidget(parent), m_sections(std::move(sections)) {
    setObjectName(QStringLiteral("usagePie"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Builds two lists of equal length and order, the start and end value of each section, for
// stepChange to blend. Going from used 30, free 70 to used 50, free 40, other 10 gives from = 30,
// 70, 0 and to = 50, 40, 10. A new section grows from zero, and one missing from the target
// shrinks to zero. Called in mid-animation, it starts from the blended values in m_sections, so
// the ring does not jump.
void UsagePie::changeSections(QList<UsageSection> target) {
    // From what is drawn now, section by section (matched by their colour).
    QList<UsageSection> from;
    QList<UsageSection> to = target;
    for (const UsageSection& t : std::as_const(target)) {
        UsageSection f = t;
        f.value = 0;
        for (const UsageSection& now : std::as_const(m_sections))
            if (now.color == t.color)
                f.value = now.value;
        from.append(f);
    }
    for (const UsageSection& now : std::as_const(m_sections)) {
        const bool stays = std::any_of(target.begin(), target.end(),
                                       [&now](const UsageSection& t) { return t.color == now.color; });
        if (stays)
            continue;
        // Its start is the value on screen and its end is zero; both lists get an entry, which
        // keeps their indexes in step.
        UsageSection gone = now;
        from.append(now);
        gone.value = 0;
        to.append(gone);
    }
    bool same = from.size() == to.size();
    // qFuzzyCompare is unreliable when one side is 0, and sections here often are, hence the shift
    // by 1.0 on both sides.
    for (int i = 0; same && i < from.size(); ++i)
        same = qFuzzyCompare(1.0 + from[i].value, 1.0 + to[i].value);
    // Stopping partway does not emit finished(), so the earlier target is not put in place over
    // the new one.
    if (m_change)
        m_change->stop();
    // Nothing would move, so the target is taken over at once without an animation.
    if (same) {
        m_sections = std::move(target);
        update();
        return;
    }
    m_from = from;
    m_to = to;
    if (!m_change) {
        m_change = new QVariantAnimation(this);
        m_change->setDuration(kChangeMs);
        m_change->setEasingCurve(QEasingCurve::Linear);
        m_change->setStartValue(0.0);
        m_change->setEndValue(1.0);
        // Connected once, since stepChange reads m_from and m_to, which are replaced for each
        // change. The finished handler below captures its own target and so has to be replaced
        // each time.
        connect(m_change, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { stepChange(v.toDouble()); });
    }
    // The end: exactly the target (its titles as computed, and a section
    // that went is no longer there).
    disconnect(m_change, &QVariantAnimation::finished, this, nullptr);
    connect(m_change, &QVariantAnimation::finished, this, [this, target] {
        m_sections = target;
        update();
    });
    // Puts the starting state into m_sections right away, including sections that are about to
    // vanish, before the first tick of the animation.
    stepChange(0);
    m_change->start();
}

// Blends linearly between m_from and m_to, which must match index by index. A section going from
// 30 to 50 has the value 40 and the title "40.0%" at progress 0.5. The result overwrites
// m_sections, which is what paintEvent draws and what a later changeSections starts from.
void UsagePie::stepChange(double progress) {
    QList<UsageSection> now;
    for (int i = 0; i < m_to.size(); ++i) {
        UsageSection s = m_to[i];
        s.value = m_from[i].value + (m_to[i].value - m_from[i].value) * progress;
        s.title = QString::number(s.value, 'f', 1) + QLatin1Char('%');
        now.append(s);
    }
    m_sections = now;
    update();
}

int UsagePie::gap() const { return m_sections.size() >= 3 ? 3 : 2; }

// Works out where the percentage plates go, in widget coordinates, without painting. Sections are
// walked as in paintEvent, clockwise from the top with zero values skipped, so the radii and start
// angle here must match the ones there. Returns nothing when the total is zero.
QList<UsagePie::TitleLabel> UsagePie::titleLabels() const {
    constexpr double hole = 25, ring = 15;
    // Room between a title's letters and the edge of its plate.
    constexpr double padX = 4, padY = 4;
    double total = 0;
    for (const UsageSection& s : m_sections)
        total += s.value;
    QList<TitleLabel> out;
    if (total <= 0)
        return out;
    const QRectF area = rect();
    const QPointF c = area.center();
    const QFont font = fontPx(10, QFont::Bold);
    const QFontMetricsF fm(font);
    double at = 90;
    for (const UsageSection& s : m_sections) {
        if (s.value <= 0)
            continue;
        const double sweep = -s.value / total * 360.0;
        // The middle of the section's arc. A first section of 25% sweeps -90 degrees from 90, so
        // its middle lies at 45 degrees, up and to the right. The sine is negated below because y
        // grows downwards on screen, and the distance of 32.5 is halfway across the ring.
        const double rad = qDegreesToRadians(at + sweep / 2);
        at += sweep;
        const QPointF mid = c + QPointF(std::cos(rad), -std::sin(rad)) * (hole + ring / 2);
        TitleLabel label;
        label.glyphs.addText(0, 0, font, s.title);
        // The box of the actual letter shapes, not of the font's line height, so the title sits
        // centred on its plate.
        const QRectF ink = label.glyphs.boundingRect();
        QRectF plate = ink.adjusted(-padX, -padY, padX, padY);
        plate.moveCenter(mid);
        // Slivers side by side: a plate that would cover one placed before
        // moves away from it, along the side where they are farther apart.
        for (int tries = 0; tries < 8; ++tries) {
            const TitleLabel* hit = nullptr;
            for (const TitleLabel& other : out)
                if (other.plate.adjusted(-1, -1, 1, 1).intersects(plate))
                    hit = &other;
            if (!hit)
                break;
            // The neighbour is grown by 1 px and the plate moved flush against it. Rectangles that
            // merely touch do not count as intersecting, so this pair passes the next round.
            const QRectF q = hit->plate.adjusted(-1, -1, 1, 1);
            const QPointF d = plate.center() - q.center();
            // Distances are compared relative to the combined plate sizes, because plates are
            // usually wider than tall. With dx 10 over a combined width of 80 (0.125) and dy 6
            // over a combined height of 30 (0.2), the plate moves vertically although dx is
            // larger.
            if (std::abs(d.x()) / (plate.width() + q.width()) >= std::abs(d.y()) / (plate.height() + q.height()))
                plate.translate(d.x() >= 0 ? q.right() - plate.left() : q.left() - plate.right(), 0);
            else
                plate.translate(0, d.y() >= 0 ? q.bottom() - plate.top() : q.top() - plate.bottom());
        }
        // Whole inside the widget.
        plate.translate(qMax(0.0, area.left() - plate.left()) + qMin(0.0, area.right() - plate.right()),
                        qMax(0.0, area.top() - plate.top()) + qMin(0.0, area.bottom() - plate.bottom()));
        // The letters were laid out around the origin; this brings them to the plate's final
        // place, after all the shifting.
        label.glyphs.translate(plate.center() - ink.center());
        label.plate = plate;
        // The plate in the section's colour (what the title stands for), the
        // letters black or white, whichever reads better on it: the theme's
        // text colour would vanish on a light section in the dark theme.
        label.fill = s.color;
        const QColor black(Qt::black), white(Qt::white);
        label.ink = AppTheme::contrast(black, s.color) >= AppTheme::contrast(white, s.color) ? black : white;
        out.append(label);
    }
    return out;
}

// The title shapes in the position paintEvent draws them, in section order and without sections of
// value zero.
QList<QPainterPath> UsagePie::titleOutlines() const {
    QList<QPainterPath> out;
    for (const TitleLabel& label : titleLabels())
        out.append(label.glyphs);
    return out;
}

// Paints into a transparent image first and copies it to the widget at the end. The gaps are cut
// with CompositionMode_Clear, which would wipe out the card behind the ring if it were used on the
// widget directly.
void UsagePie::paintEvent(QPaintEvent*) {
    constexpr double hole = 25, ring = 15, outer = hole + ring;
    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels and tagged with the ratio, so drawing stays in widget coordinates and
    // is sharp on scaled screens.
    QImage img(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    const QRectF outerRect(c.x() - outer, c.y() - outer, 2 * outer, 2 * outer);
    const QRectF innerRect(c.x() - hole, c.y() - hole, 2 * hole, 2 * hole);
    double total = 0;
    int nonZero = 0;
    for (const UsageSection& s : m_sections) {
        total += s.value;
        nonZero += s.value > 0 ? 1 : 0;
    }
    if (total <= 0) {
        // Nothing to share out: an empty ring.
        QPainterPath ringPath;
        ringPath.addEllipse(outerRect);
        ringPath.addEllipse(innerRect);
        p.setPen(QPen(kBorder, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(ringPath);
    } else {
        double start = 90;  // degrees, counter-clockwise from 3 o'clock: the top
        QList<double> boundaries;
        for (const UsageSection& s : m_sections) {
            if (s.value <= 0)
                continue;
            const double sweep = -s.value / total * 360.0;  // clockwise
            QPainterPath path;
            // Along the outer arc, then back along the inner one with the sweep reversed; closing
            // the path adds the last straight edge.
            path.arcMoveTo(outerRect, start);
            path.arcTo(outerRect, start, sweep);
            path.arcTo(innerRect, start + sweep, -sweep);
            path.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(s.color);
            p.drawPath(path);
            // Recording the starts is enough: the last section ends at the full turn, where the
            // first one began.
            boundaries.append(start);
            start += sweep;
        }
        // A single section fills the whole ring and has no neighbour, so cutting at its start
        // would leave a meaningless slit.
        if (nonZero > 1) {
            // The gaps: straight bands of `gap` pixels cut out along each boundary.
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            p.setPen(QPen(Qt::black, gap(), Qt::SolidLine, Qt::FlatCap));
            for (double angle : boundaries) {
                const double rad = qDegreesToRadians(angle);
                // Runs 2 px past the outer edge so that the softened rim is cut through as well.
                p.drawLine(c, c + QPointF(std::cos(rad), -std::sin(rad)) * (outer + 2));
            }
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        // Titles on the middle of their sections, each on a plate of its section's colour.
        p.setPen(Qt::NoPen);
        for (const TitleLabel& label : titleLabels()) {
            p.setBrush(label.fill);
            p.drawRoundedRect(label.plate, 4, 4);
            p.setBrush(label.ink);
            p.drawPath(label.glyphs);
        }
    }
    p.end();
    QPainter w(this);
    w.drawImage(0, 0, img);
}

// --- Card -------------------------------------------------------------------------

RemotePanel::Metrics RemotePanel::metricsForWidth(int w) {
    Metrics m;
    m.baseFont = w < 100 ? 7 : w < 170 ? 11 : w < 200 ? 13 : 14;
    m.spacing = w >= 160 ? 4 : 1;
    m.scale = w >= 160 ? 1.0 : 0.8;
    return m;
}

// The remote must not be null, as it is read from the first lines on. The order matters:
// applyRemote needs the name and type labels, and applyMetrics needs the header as the layout's
// first item, the icon and m_buttons. The loading state is shown before the fetch starts, so that
// it cannot replace an answer.
RemotePanel::RemotePanel(RemoteItemPtr remote, std::function<void()> onChanged, bool compact, int panelIndex,
                         QWidget* parent)
    : QWidget(parent), m_remote(std::move(remote)), m_onChanged(std::move(onChanged)), m_compact(compact),
      m_panelIndex(panelIndex) {
    setObjectName(QStringLiteral("remotePanel"));
    setAccessibleName(m_remote->currentRemoteName);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(10, 10, 10, 0);
    v->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    m_icon = new QLabel;
    m_icon->setObjectName(QStringLiteral("remoteIcon"));
    header->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    m_name = components::plainLabel(m_remote->currentRemoteName);
    m_name->setObjectName(QStringLiteral("remoteName"));
    m_type = components::plainLabel(m_remote->type);
    m_type->setObjectName(QStringLiteral("remoteType"));
    applyRemote();
    names->addWidget(m_name);
    names->addWidget(m_type);
    header->addLayout(names, 1);
    v->addLayout(header);

    const auto divider = [] {
        auto* d = new QWidget;
        d->setFixedHeight(1);
        d->setAutoFillBackground(true);
        QPalette pal = d->palette();
        pal.setColor(QPalette::Window, kBorder);
        d->setPalette(pal);
        return d;
    };
    v->addWidget(divider());
    m_chart = new QWidget;
    m_chart->setObjectName(QStringLiteral("chartArea"));
    m_chartLayout = new QVBoxLayout(m_chart);
    m_chartLayout->setContentsMargins(0, 0, 0, 0);
    m_chartLayout->setSpacing(2);
    m_chartLayout->setAlignment(Qt::AlignCenter);
    v->addWidget(m_chart, 1);
    v->addWidget(divider());

    auto* buttons = new QHBoxLayout;
    if (m_compact) {
        auto* open = new CardButton(panelTr().open(), QStringLiteral("open_in_new"));
        open->setObjectName(QStringLiteral("openButton"));
        open->setRadius(5);
        open->setMinimumSize(50, 30);
        connect(open, &QAbstractButton::clicked, this, &RemotePanel::open);
        buttons->addStretch(1);
        buttons->addWidget(open);
        buttons->addStretch(1);
        m_buttons = {open};
    } else {
        auto* editButton = new CardButton(panelTr().edit(), QString());
        editButton->setObjectName(QStringLiteral("editButton"));
        connect(editButton, &QAbstractButton::clicked, this, &RemotePanel::edit);
        auto* deleteButton = new CardButton(panelTr().delete_(), QString());
        deleteButton->setObjectName(QStringLiteral("deleteButton"));
        connect(deleteButton, &QAbstractButton::clicked, this, &RemotePanel::remove);
        auto* open = new CardButton(panelTr().open(), QStringLiteral("open_in_new"));
        open->setObjectName(QStringLiteral("openButton"));
        connect(open, &QAbstractButton::clicked, this, &RemotePanel::open);
        // The room between them is the stretches' (at least kCardButtonGap): the
        // buttons themselves keep the width of their texts (applyMetrics).
        buttons->setSpacing(0);
        buttons->addStretch(1);
        buttons->addWidget(editButton);
        buttons->addSpacing(kCardButtonGap);
        buttons->addStretch(1);
        buttons->addWidget(deleteButton);
        buttons->addSpacing(kCardButtonGap);
        buttons->addStretch(1);
        buttons->addWidget(open);
        buttons->addStretch(1);
        m_buttons = {editButton, deleteButton, open};
    }
    v->addLayout(buttons);
    v->addSpacing(7);

    m_metrics = metricsForWidth(width());
    applyMetrics();
    showUsageText(QString(), UsageState::loading);
    // The task object is dropped here while the coroutine runs on; fetchUsage itself copes with
    // the card being gone when the answer comes.
    [[maybe_unused]] auto running = fetchUsage(this);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &RemotePanel::applyMetrics);
    // A new language: the buttons and the usage legend say it too.
    connect(&AppLanguage::instance(), &AppLanguage::languageChanged, this, [this] {
        for (QWidget* w : std::as_const(m_buttons)) {
            auto* b = qobject_cast<QAbstractButton*>(w);
            if (!b)
                continue;
            const QString name = b->objectName();
            // The object name tells which text a button gets; one that is neither edit nor delete
            // is taken as the open button.
            const QString text = name == QLatin1String("editButton")     ? panelTr().edit()
                                 : name == QLatin1String("deleteButton") ? panelTr().delete_()
                                                                         : panelTr().open();
            b->setText(text);
            b->setAccessibleName(text);
            b->updateGeometry();
        }
        // Usage is redrawn from the stored numbers, not fetched. An error message stays as it is,
        // because its text came with the answer and not from the translations.
        if (m_usageState == UsageState::shown)
            showUsage(m_lastAbout);
        else if (m_usageState == UsageState::notMeasured)
            showUsageText(panelTr().notMeasured(), UsageState::notMeasured);
    });
}

// Sets the texts that depend on the remote alone. Tooltip and description are cleared first, so a
// note about unreadable settings disappears once a later remote reads well. The visible name is
// set in applyMetrics, where it is shortened to the width; the tooltip holds it in full.
void RemotePanel::applyRemote() {
    setAccessibleName(m_remote->currentRemoteName);
    m_name->setToolTip(m_remote->currentRemoteName);
    m_type->setText(m_remote->type);
    m_type->setToolTip(QString());
    setAccessibleDescription(QString());
    // Settings that could not be read are said where the type stands.
    if (const QString note = remoteUnreadNote(*m_remote); !note.isEmpty()) {
        m_type->setText(note);
        m_type->setToolTip(remoteUnreadReason(*m_remote));
        setAccessibleDescription(remoteUnreadReason(*m_remote));
    }
}

// Points the card at another or updated remote. applyMetrics has to follow applyRemote because it
// draws the icon and the shortened name from m_remote.
void RemotePanel::setRemote(RemoteItemPtr remote) {
    m_remote = std::move(remote);
    applyRemote();
    applyMetrics();
    // What is shown stays until the answer: no spinner in place of the chart.
    [[maybe_unused]] auto running = fetchUsage(this);
}

void RemotePanel::resizeEvent(QResizeEvent*) {
    // Only the looks follow the width; the usage is not asked again.
    const Metrics m = metricsForWidth(width());
    const bool changed = m.baseFont != m_metrics.baseFont || m.scale != m_metrics.scale;
    m_metrics = m;
    applyMetrics();
    // Legend rows carry their fonts and width from when they were made, so they are rebuilt when
    // the metrics cross a step: from 165 to 175 the font goes from 11 to 13, while from 172 to 180
    // nothing changes.
    if (changed && m_usageState == UsageState::shown)
        showUsage(m_lastAbout);
}

// Fits everything that depends on width or theme, reading m_metrics and m_usageState, so both must
// be up to date before the call. It can be repeated at will and leaves the legend rows alone.
void RemotePanel::applyMetrics() {
    const AppTheme& t = AppTheme::current();
    const Metrics& m = m_metrics;
    const int iconSize = m_compact ? qRound(24 * m.scale) : 32;
    const QImage img = remoteIconImage(*m_remote, iconSize, devicePixelRatioF());
    m_icon->setFixedSize(iconSize, iconSize);
    if (img.isNull()) {
        m_icon->clear();
    } else {
        QPixmap pm = QPixmap::fromImage(img);
        pm.setDevicePixelRatio(devicePixelRatioF());
        m_icon->setPixmap(pm);
    }
    // Relies on the header being the first item of the card's layout.
    if (auto* header = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout()))
        header->setSpacing(6 + m.spacing);
    const QFont nameFont = fontPx((m.baseFont + 2) * m.scale, QFont::Bold);
    m_name->setFont(nameFont);
    components::setTextColor(m_name, t.onSurface);
    // About two thirds of the width goes to the name, leaving room for the icon; the lower bound
    // of 10 keeps the limit sensible on a tiny card.
    m_name->setText(QFontMetrics(nameFont).elidedText(m_remote->currentRemoteName, Qt::ElideRight,
                                                      qMax(10, qRound(0.66 * width()))));
    m_type->setFont(fontPx(m.baseFont * m.scale));
    components::setTextColor(m_type, AppTheme::withAlpha(t.onSurface, 235));
    // The buttons' texts whole: where the card is too narrow for them at the
    // card's size of letters ("Bearbeiten", "Löschen", "Öffnen" in German),
    // a smaller size that fits.
    const int room = width() - layout()->contentsMargins().left() - layout()->contentsMargins().right() -
                     kCardButtonGap * (int(m_buttons.size()) - 1);
    int px = m.baseFont;
    // Tries sizes from the card's font downwards and stops at the first that fits. Size 9 is
    // accepted without measuring, as the last resort. A card whose font is already 7 skips the
    // loop and keeps 7.
    for (; px > kSmallestButtonFont; --px) {
        int needed = 0;
        for (QWidget* b : m_buttons) {
            b->setFont(fontPx(px));
            needed += b->sizeHint().width();
        }
        if (needed <= room)
            break;
    }
    // Needed even after a fit was found in the loop's terms: when the loop is skipped or runs out,
    // the buttons have not yet been given the final size.
    for (QWidget* b : m_buttons)
        b->setFont(fontPx(px));
    if (m_message) {
        m_message->setFont(fontPx(m_usageState == UsageState::notMeasured ? m.baseFont : 14));
        components::setTextColor(m_message, t.text);
    }
    update();
}

void RemotePanel::paintEvent(QPaintEvent*) {
    const AppTheme& t = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kBorder, 1));
    p.setBrush(t.brightSurface.isValid() ? t.brightSurface : t.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// Taking an item out of a layout leaves both it and its widget to the caller, so both are deleted
// here. The pointers into the chart area must be reset along with them, or later calls would use
// deleted widgets.
void RemotePanel::clearChart() {
    while (QLayoutItem* item = m_chartLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_message = nullptr;
    m_pie = nullptr;
    m_legend.clear();
}

// Replaces the chart area with a message, or with a spinner for the loading state, where the text
// is ignored and m_message stays null. The state is set before applyMetrics, which chooses the
// message's font size by it.
void RemotePanel::showUsageText(const QString& text, UsageState state) {
    clearChart();
    m_usageState = state;
    if (state == UsageState::loading) {
        m_chartLayout->addWidget(new BusyIndicator(nullptr, 28), 0, Qt::AlignCenter);
        return;
    }
    m_message = components::plainLabel(text);
    m_message->setObjectName(QStringLiteral("usageMessage"));
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_chartLayout->addWidget(m_message, 0, Qt::AlignCenter);
    applyMetrics();
}

// Shows the numbers, where -1 means a quantity was not reported and gets no legend row; with none
// reported the card says "not measured". The numbers are stored first, so that resizing and
// language changes can call this again with them.
void RemotePanel::showUsage(const RemoteAbout& about) {
    m_lastAbout = about;
    struct Row {
        QString label;
        qint64 bytes;
        QColor color;
    };
    QList<Row> rows;
    if (about.used != -1)
        rows.append({panelTr().used(), about.used, kUsedColor});
    if (about.free != -1)
        rows.append({panelTr().free(), about.free < 1 ? 0 : about.free, kFreeColor});
    if (about.other != -1)
        rows.append({panelTr().other(), about.other, kOtherColor});
    if (rows.isEmpty()) {
        showUsageText(panelTr().notMeasured(), UsageState::notMeasured);
        return;
    }
    // Holds just for a full card already showing usage. A compact card has no pie, so it takes the
    // other branch and rebuilds its legend from scratch.
    if (m_pie && m_usageState == UsageState::shown) {
        // The pie stays and moves to the new numbers; the legend is made anew.
        for (QWidget* row : std::as_const(m_legend)) {
            m_chartLayout->removeWidget(row);
            delete row;
        }
        m_legend.clear();
        m_pie->changeSections(usageSections(about));
    } else {
        clearChart();
        m_usageState = UsageState::shown;
        if (!m_compact) {
            m_pie = new UsagePie(usageSections(about));
            m_chartLayout->addWidget(m_pie, 1);
        }
    }
    for (const Row& r : rows) {
        QWidget* row = legendRow(r.label, r.bytes, r.color, m_metrics);
        m_legend.append(row);
        m_chartLayout->addWidget(row, 0, Qt::AlignHCenter);
    }
}

QString RemotePanel::usageMessage() const { return m_message ? m_message->text() : QString(); }

QStringList RemotePanel::legendLabels() const {
    QStringList labels;
    for (QWidget* row : m_legend)
        if (auto* l = row->findChild<QLabel*>(QStringLiteral("legendLabel")))
            labels << l->text();
    return labels;
}

// Works through self instead of this, because the card may be deleted during the wait. The serial
// sorts out overlapping requests: if setRemote asks again while request 1 is pending,
// m_fetchSerial becomes 2 and the answer to 1 is dropped. A timeout is checked before the error
// and shown as "not measured". usageShown is emitted for success, error and timeout alike, but not
// for a dropped answer.
QCoro::Task<void> RemotePanel::fetchUsage(QPointer<RemotePanel> self) {
    const QString name = self->m_remote->currentRemoteName;
    const int serial = ++self->m_fetchSerial;
    const API::RemoteAboutResult result = co_await API::fetchRemoteAbout(name);
    if (!self || serial != self->m_fetchSerial)
        co_return;  // the card is gone, or asked again since: the answer is dropped
    if (result.timedOut)
        self->showUsageText(panelTr().notMeasured(), UsageState::notMeasured);
    else if (!result.error.isEmpty())
        self->showUsageText(result.error, UsageState::failed);
    else
        self->showUsage(result.about);
    emit self->usageShown();
}

// Made without a parent, so it belongs to the caller until it is placed in a layout or given one.
QWidget* RemotePanel::explorerCard(RemoteItemPtr remote, int panelIndex, std::function<void()> onChanged) {
    return new RemotePanel(std::move(remote), std::move(onChanged), true, panelIndex);
}

// --- Buttons ----------------------------------------------------------------------

void RemotePanel::open() {
    UsageDataCollector::instance().logEvent(QStringLiteral("click_open_remote"));
    // Name and panel index are copied before the dialog is closed, since closing may take this
    // card with it; nothing after that touches a member.
    const QString name = m_remote->currentRemoteName;
    const int panel = m_panelIndex;
    if (!m_compact)
        DialogHost::instance().close(this);  // the remote manager
    // There may be no explorer panel for this index at the moment, in which case no tab is opened.
    if (ExplorerPanelViewState* state = explorerPanelKeys().currentState(panel))
        state->addTab(name);
}

void RemotePanel::edit() {
    UsageDataCollector::instance().logEvent(QStringLiteral("click_edit_remote"));
    RemoteConfigDialog::show(panelTr().editRemote(), m_remote->currentRemoteName, m_onChanged);
}

// Refuses to delete a remote that others build on, and asks for confirmation otherwise. Known
// aliases are reported first; if there are none, remotes with unread settings block the deletion
// too, because a dependency cannot be ruled out.
void RemotePanel::remove() {
    UsageDataCollector::instance().logEvent(QStringLiteral("click_delete_remote"));
    // Alias remotes built on this one ("name:..."), in the list's order.
    const QString prefix = m_remote->currentRemoteName + QLatin1Char(':');
    QStringList aliases;
    QStringList unknown;  // remotes whose settings were never read: any of them could be such an alias
    for (const RemoteItemPtr& item : FetchRemoteList::instance().remoteItems()) {
        // The remote being deleted is left out, so its own unreadable settings do not stand in the
        // way of removing it.
        if (!item->detailsError.isEmpty() && !item->options && item->currentRemoteName != m_remote->currentRemoteName)
            unknown << item->currentRemoteName;
        if (item->type != QLatin1String("alias"))
            continue;
        const QJsonValue target = item->getOption(QStringLiteral("remote"));
        if (target.isString() && target.toString().startsWith(prefix))
            aliases << item->currentRemoteName;
    }
    if (!aliases.isEmpty()) {
        showMessageDialog(panelTr().warning(), panelTr().remoteDeleteAliasWarning(aliases.join(QStringLiteral(", "))));
        return;
    }
    if (!unknown.isEmpty()) {
        showMessageDialog(panelTr().warning(), panelTr().remoteDeleteUnreadWarning(unknown.join(QStringLiteral(", "))));
        return;
    }
    showDeleteConfirmation();
}

void RemotePanel::showDeleteConfirmation() {
    const AppTheme& t = AppTheme::current();
    QLabel* title = components::plainLabel(panelTr().confirmDelete());
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setFont(fontPx(24));
    components::setTextColor(title, t.onSecondary);
    QLabel* text = CustomDialog::contentLabel(panelTr().sureToDelete(m_remote->currentRemoteName));
    auto* cancel = new CustomTextButton(panelTr().cancel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* confirm = new QPushButton(panelTr().delete_());
    confirm->setObjectName(QStringLiteral("confirmDeleteButton"));
    confirm->setFlat(true);
    confirm->setCursor(Qt::PointingHandCursor);
    confirm->setFont(fontPx(14, QFont::Medium));
    confirm->setStyleSheet(QStringLiteral("QPushButton { color: #F44336; border: none; padding: 8px 16px; }"
                                          "QPushButton:hover { background: rgba(244, 67, 54, 30); border-radius: 16px; }"));
    auto* dialog = new CustomDialog(title, text, {cancel, confirm});
    dialog->setFrame(CustomDialog::Frame::Alert);
    dialog->setObjectName(QStringLiteral("confirmDeleteDialog"));
    // The dialog is the context object, so these connections end with it. The value given to close
    // is what the callback below receives.
    connect(cancel, &QAbstractButton::clicked, dialog, [dialog] { DialogHost::instance().close(dialog, false); });
    connect(confirm, &QAbstractButton::clicked, dialog, [dialog] { DialogHost::instance().close(dialog, true); });
    QPointer<RemotePanel> self(this);
    DialogHost::instance().show(dialog, {}, [self](QVariant result) {
        // Deletes on an explicit true alone: an invalid result counts as no, and so does a card
        // that vanished while the dialog was open.
        if (self && result.isValid() && result.toBool())
            [[maybe_unused]] auto running = deleteConfirmed(self);
    });
}

QCoro::Task<void> RemotePanel::deleteConfirmed(QPointer<RemotePanel> self) {
    UsageDataCollector::instance().logEvent(QStringLiteral("click_delete_remote"));
    const QString name = self->m_remote->currentRemoteName;
    // Copied because the callback may rebuild the list and destroy this card together with
    // m_onChanged; the local copy stays alive while it runs.
    const std::function<void()> onChanged = self->m_onChanged;
    const bool ok = co_await RemoteController::instance().deleteRemote(name);
    if (!self)
        co_return;  // the holder has already rebuilt without this card
    // On success the card does nothing after the callback, as it may no longer exist by then. On
    // failure the list is left as it was and a message is shown.
    if (ok) {
        if (onChanged)
            onChanged();
        co_return;
    }
    showSnackBar(panelTr().failedToDeleteRemote(), SnackBarKind::failure);
}
