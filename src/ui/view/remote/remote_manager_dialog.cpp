#include "view/remote/remote_manager_dialog.h"

#include "controller/fetch_remote_list.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "view/components/component_util.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"
#include "view/components/material_icon.h"
#include "view/remote/remote_config_dialog.h"
#include "view/remote/remote_panel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kGridHeightLimit = 800;

const AppLocalizations& managerTr() { return AppLocalizations::current(); }

// The "+" tile: a grey plus in a rounded frame, tinted while the pointer is over it.
class AddRemoteTile : public QAbstractButton {
public:
    explicit AddRemoteTile(QWidget* parent = nullptr) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("addRemoteTile"));
        setAccessibleName(managerTr().newRemote());
        setToolTip(managerTr().newRemote());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    }
    bool isHovered() const { return m_hovered; }

protected:
    void enterEvent(QEnterEvent* e) override {
        m_hovered = true;
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override {
        m_hovered = false;
        update();
        QAbstractButton::leaveEvent(e);
    }
    void paintEvent(QPaintEvent*) override {
        // A mark a user can make out (3:1) on the dialog in both themes.
        const QColor grey = AppTheme::withOpacity(AppTheme::current().onSurface, 0.6);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(grey, 1));
        p.setBrush(m_hovered || hasFocus() ? AppTheme::withAlpha(AppTheme::current().primary, 100) : QColor(Qt::transparent));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        if (hasFocus())
            components::paintFocusRing(p, QRectF(rect()), 10, components::focusRingColor());
        p.drawPixmap((width() - 70) / 2, (height() - 70) / 2,
                     components::materialPixmap(QStringLiteral("add"), grey, 70, devicePixelRatioF()));
    }

private:
    bool m_hovered = false;
};
} // namespace

QPointer<RemoteManagerDialog> RemoteManagerDialog::show() {
    auto* dialog = new RemoteManagerDialog;
    QPointer<RemoteManagerDialog> handle(dialog);
    DialogHost::instance().show(dialog);
    return handle;
}

RemoteManagerDialog::RemoteManagerDialog(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("remoteManagerDialog"));
    const AppTheme& t = AppTheme::current();

    auto* titleRow = new QWidget;
    auto* th = new QHBoxLayout(titleRow);
    th->setContentsMargins(0, 0, 0, 0);
    th->setSpacing(10);
    QLabel* title = components::plainLabel(managerTr().remoteManager());
    title->setObjectName(QStringLiteral("dialogTitle"));
    QFont f = t.font();
    f.setPixelSize(28);
    title->setFont(f);
    components::setTextColor(title, t.onSurface);
    th->addWidget(title, 1);
    const auto iconButton = [&](const QString& icon, const QString& name, const QString& tip) {
        auto* b = new QToolButton;
        b->setObjectName(name);
        b->setIcon(components::materialIcon(icon, t.onSurface));
        b->setIconSize({24, 24});
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        th->addWidget(b);
        return b;
    };
    QToolButton* refreshButton = iconButton(QStringLiteral("refresh"), QStringLiteral("refreshButton"), managerTr().reload());
    connect(refreshButton, &QToolButton::clicked, this, &RemoteManagerDialog::refresh);
    QToolButton* close = iconButton(QStringLiteral("close"), QStringLiteral("closeButton"), managerTr().close());
    connect(close, &QToolButton::clicked, this, [this] { DialogHost::instance().close(this); });

    m_scroll = new QScrollArea;
    // A frame round controls that take the keys themselves, no stop of its own
    // (a reader would hear an unnamed scroll area between them).
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setObjectName(QStringLiteral("remoteGrid"));
    // 800 wide; as high as its rows, at most 800 (placeTiles): an empty manager
    // (the "+" tile alone) is one row high and shows no scroll bar.
    m_scroll->setFixedSize(800, kGridHeightLimit);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->installEventFilter(this);

    // What went wrong with the last load of the list, over the cards it keeps.
    m_refusal = components::plainLabel(QString());
    m_refusal->setObjectName(QStringLiteral("remoteListRefusal"));
    m_refusal->setWordWrap(true);
    m_refusal->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_refusal->setMaximumWidth(800);
    components::setTextColor(m_refusal, t.error);
    m_refusal->hide();
    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(8);
    bodyColumn->addWidget(m_refusal);
    bodyColumn->addWidget(m_scroll);

    auto* frame = new CustomDialog(titleRow, body, {}, 12.0);
    frame->setContentHorizontalPadding(16);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    // Every turn of the list (a fetch starting, succeeding or failing) is shown.
    connect(&FetchRemoteList::instance(), &FetchRemoteList::changed, this, &RemoteManagerDialog::listChanged);
    rebuild();
    // Right after opening, and whenever the dialog's look changes (theme,
    // language): the list as the server has it now.
    const auto fetchSoon = [this] {
        QTimer::singleShot(0, this, [] { [[maybe_unused]] auto running = FetchRemoteList::instance().fetchAllRemoteDetails(); });
    };
    fetchSoon();
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, fetchSoon);
    connect(&AppLanguage::instance(), &AppLanguage::languageChanged, this, fetchSoon);
}

void RemoteManagerDialog::refresh() {
    [[maybe_unused]] auto running = FetchRemoteList::instance().fetchAllRemoteDetails();
}

QAbstractButton* RemoteManagerDialog::heldButton() const {
    if (!m_gridBox)
        return nullptr;
    for (QAbstractButton* b : m_gridBox->findChildren<QAbstractButton*>())
        if (b->isDown())
            return b;
    return nullptr;
}

void RemoteManagerDialog::listChanged() {
    // A button held down (by Space or the mouse) is not moved or replaced under
    // the user's hand: hidden for a moment, it would lose the press, and the
    // release would open nothing. The grid follows once it is let go.
    if (heldButton()) {
        if (!m_rebuildPending) {
            m_rebuildPending = true;
            QTimer::singleShot(30, this, &RemoteManagerDialog::rebuildOnceReleased);
        }
        return;
    }
    m_rebuildPending = false;
    rebuild();
}

void RemoteManagerDialog::rebuildOnceReleased() {
    if (!m_rebuildPending)
        return;  // rebuilt meanwhile
    if (heldButton()) {
        QTimer::singleShot(30, this, &RemoteManagerDialog::rebuildOnceReleased);
        return;
    }
    m_rebuildPending = false;
    rebuild();
}

void RemoteManagerDialog::rebuild() {
    // The control the keys are on keeps them: a kept card moves into the new
    // grid (hidden for that moment, which sends the keys on), and the add tile
    // is made anew. A user tabbing while the list is read again goes on from there.
    QPointer<QWidget> focusKept;
    bool focusOnAddTile = false;
    if (QWidget* focus = QApplication::focusWidget(); focus && m_gridBox && m_gridBox->isAncestorOf(focus)) {
        if (dynamic_cast<AddRemoteTile*>(focus))
            focusOnAddTile = true;
        else
            focusKept = focus;
    }
    const FetchRemoteList& list = FetchRemoteList::instance();
    if (list.state() == RemoteListState::error) {
        m_refusal->setText(list.lastError().isEmpty()
                               ? managerTr().failedToLoadRemoteList()
                               : managerTr().failedToLoadRemoteList() + QLatin1Char('\n') + list.lastError());
        components::setTextColor(m_refusal, AppTheme::current().error);  // the theme may have changed since
        m_refusal->show();
    } else if (list.state() == RemoteListState::success) {
        m_refusal->hide();
    }
    // The card of a remote that is listed again stays (its chart then moves to
    // the new numbers); the others go with the previous grid.
    QHash<QString, RemotePanel*> kept;
    for (QWidget* tile : std::as_const(m_tiles))
        if (auto* card = qobject_cast<RemotePanel*>(tile)) {
            if (m_gridLayout)
                m_gridLayout->removeWidget(card);
            kept.insert(card->remote()->currentRemoteName, card);
        }
    m_tiles.clear();
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("remoteGridBox"));
    m_gridLayout = new QGridLayout(box);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setSpacing(0);
    QPointer<RemoteManagerDialog> self(this);
    const auto onChanged = [self] {
        if (self)
            QTimer::singleShot(0, self, [self] { self->listChanged(); });  // not from inside a card's own call
    };
    for (const RemoteItemPtr& remote : FetchRemoteList::instance().remoteItems()) {
        if (RemotePanel* card = kept.take(remote->currentRemoteName)) {
            card->setParent(box);
            card->setRemote(remote);
            card->show();
            m_tiles.append(card);
        } else {
            m_tiles.append(new RemotePanel(remote, onChanged, /*compact=*/false, /*panelIndex=*/0));
        }
    }
    QWidget* addTile = buildNewRemotePanel();
    m_tiles.append(addTile);
    for (int i = 0; i < m_tiles.size(); ++i)
        m_gridLayout->addWidget(m_tiles[i], i / 3, i % 3);
    m_gridBox = box;
    placeTiles();
    m_scroll->setWidget(box);  // deletes the previous grid, with the cards not kept
    box->setAutoFillBackground(false);  // setWidget turns it on: the dialog's colour shows through
    // A card not kept went with the previous grid, and its control with it.
    if (focusKept && focusKept->isVisible())
        focusKept->setFocus(Qt::OtherFocusReason);
    else if (focusOnAddTile && addTile->isVisible())
        addTile->setFocus(Qt::OtherFocusReason);
}

QWidget* RemoteManagerDialog::buildNewRemotePanel() {
    auto* tile = new AddRemoteTile;
    QPointer<AddRemoteTile> handle(tile);
    connect(tile, &QAbstractButton::clicked, this, [handle] {
        RemoteConfigDialog::show(managerTr().newRemote(), std::nullopt, [handle] {
            if (handle)
                handle->update();
        });
    });
    return tile;
}

void RemoteManagerDialog::placeTiles() {
    if (!m_gridBox)
        return;
    // Square cells, a third of the width each.
    const int width = m_scroll->viewport()->width() > 0 ? m_scroll->viewport()->width() : 800;
    const int cell = width / 3;
    for (QWidget* tile : m_tiles)
        tile->setFixedSize(cell, cell);
    const int rows = int((m_tiles.size() + 2) / 3);
    m_gridBox->setFixedSize(cell * 3, cell * rows);
    // Whole rows up to the limit; more rows scroll. A refusal said over the
    // grid takes its room from the limit: the dialog keeps its height.
    const int limit = kGridHeightLimit - (m_refusal->isVisibleTo(this) ? m_refusal->sizeHint().height() + 8 : 0);
    m_scroll->setFixedHeight(qMin(cell * rows, limit));
}

bool RemoteManagerDialog::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_scroll->viewport() && e->type() == QEvent::Resize)
        placeTiles();
    return false;
}
