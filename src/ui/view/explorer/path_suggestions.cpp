/*
 * Turns typing in an explorer tab's path field into a list of matching subfolders, and moves the
 * view to the folder chosen or submitted. A text change starts a wait; if it is still the latest
 * when it ends, showFolderPopup lists the typed parent folder, filters it and fills the overlay.
 * Row clicks, Enter on a highlighted row and submitted text meet in handlePathChange, which checks
 * the folder before the view changes. The generation counter voids older waits, m_muted keeps the
 * object's own writes from opening the list, and m_overlayShown decides whether the arrow keys
 * drive the list or stay with the field.
 */
#include "view/explorer/path_suggestions.h"

#include "l10n/app_localizations.h"

#include "controller/file_listing.h"
#include "theme/app_theme.h"
#include "view/components/material_icon.h"
#include "view/components/snack_bar.h"
#include "view/explorer/explorer_view.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QEasingCurve>
#include <QFocusEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

// The rows of the list: the suggested folders and which one is highlighted.
class SuggestionListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_items.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= m_items.size())
            return {};
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
            return m_items.at(index.row())->Name;
        return {};
    }
    // The highlight goes with the old rows, since its row number would point at a different folder
    // in the new list.
    void setItems(QList<FileItemPtr> items) {
        beginResetModel();
        m_items = std::move(items);
        m_highlighted = -1;
        endResetModel();
    }
    // Signals just the row losing the highlight and the row gaining it. Either may be -1 (none)
    // and is then skipped: going from none to row 0 signals row 0 alone.
    void setHighlighted(int row) {
        const int old = m_highlighted;
        m_highlighted = row;
        for (int r : {old, row})
            if (r >= 0 && r < m_items.size())
                emit dataChanged(index(r), index(r));
    }
    const QList<FileItemPtr>& items() const { return m_items; }
    int highlighted() const { return m_highlighted; }

private:
    QList<FileItemPtr> m_items;
    int m_highlighted = -1;
};

namespace {
// One scheduler serves every instance. It starts empty, which makes schedule() use QTimer.
Q_GLOBAL_STATIC(PathSuggestions::Scheduler, g_scheduler)

// One dense row: a folder icon and the name cut with an ellipsis; the
// highlighted row bold on the highlight colour, a lighter colour under the pointer.
class SuggestionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {PathSuggestions::kOverlayWidth, PathSuggestions::kRowHeight};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const AppTheme& theme = AppTheme::current();
        // The cast holds only while the list shows a SuggestionListModel directly; a proxy model
        // in between would break it.
        const auto* model = static_cast<const SuggestionListModel*>(index.model());
        const bool highlighted = index.row() == model->highlighted();
        p->save();
        if (highlighted)
            p->fillRect(option.rect, AppTheme::withAlpha(theme.primary, 60));
        else if (option.state & QStyle::State_MouseOver)
            p->fillRect(option.rect, AppTheme::withAlpha(theme.onSurface, 30));
        // QRect puts the centre of a 32 high row at y 15, so the 20 pixel icon starts at 6 and has
        // 6 pixels free above and below.
        const QRect iconRect(option.rect.left() + 12, option.rect.center().y() - 9, 20, 20);
        p->drawPixmap(iconRect.topLeft(), components::materialPixmap(QStringLiteral("folder"), theme.iconColor, 20,
                                                                     p->device()->devicePixelRatioF()));
        QFont f = theme.font();
        f.setPixelSize(14);
        f.setWeight(highlighted ? QFont::Bold : QFont::Normal);
        p->setFont(f);
        p->setPen(theme.onSurface);
        // The text starts 43 pixels from the row's left edge (the icon's last pixel at 31, plus
        // 12) and ends 12 before the right one, so a row 300 wide leaves 245 for the name.
        const QRect textRect = option.rect.adjusted(iconRect.right() + 12 - option.rect.left(), 0, -12, 0);
        p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetrics(f).elidedText(index.data().toString(), Qt::ElideRight, textRect.width()));
        p->restore();
    }
};

// The card the list sits on: the surface colour, nearly opaque, radius 4.
class OverlayCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::withAlpha(AppTheme::current().surface, 250));
        p.drawRoundedRect(QRectF(rect()), 4, 4);
    }
};
} // namespace

void PathSuggestions::setScheduler(Scheduler scheduler) { *g_scheduler = std::move(scheduler); }

// The real timer has this object as its context and drops the call once the object is gone. An
// installed scheduler has no such tie, so callers guard their callbacks with a QPointer.
void PathSuggestions::schedule(int ms, std::function<void()> fire) {
    if (*g_scheduler)
        (*g_scheduler)(ms, std::move(fire));
    else
        QTimer::singleShot(ms, this, std::move(fire));
}

// The view must already have its path field and reload button, as both are used here at once.
PathSuggestions::PathSuggestions(ExplorerView* view) : QObject(view), m_view(view), m_field(view->pathField()) {
    setObjectName(QStringLiteral("pathSuggestions"));
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textChanged, this, &PathSuggestions::onTextChanged);
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        [[maybe_unused]] auto going = handlePathChange(m_field->text());
    });
    // Choosing a folder in the tree or the list, and Reload, hide the list.
    connect(view, &ExplorerView::selectedFolderChanged, this, [this] { removeOverlay(); });
    connect(view->reloadButton(), &QAbstractButton::pressed, this, &PathSuggestions::removeOverlay);
}

// The overlay is a child of the window, not of this object, so it is deleted by hand. If the
// window went first, the QPointer is null and the delete does nothing.
PathSuggestions::~PathSuggestions() { delete m_overlay; }

// The model is made with the first overlay; until then there are no suggestions and the
// highlighted index is -1.
QList<FileItemPtr> PathSuggestions::suggestions() const { return m_model ? m_model->items() : QList<FileItemPtr>(); }

int PathSuggestions::highlightedIndex() const { return m_model ? m_model->highlighted() : -1; }

QString PathSuggestions::selectedPath() const { return m_view->shownFolder()->Path; }

// setText emits textChanged before it returns, so onTextChanged runs while muted: it voids a
// pending wait but starts no new one.
void PathSuggestions::setFieldText(const QString& text) {
    m_muted = true;
    m_field->setText(text);
    m_muted = false;
}

void PathSuggestions::onTextChanged(const QString& text) {
    // Any new text cancels the pending wait: a wait begun for an older text
    // (say the empty field of the root) must not end by writing over the folder
    // shown since.
    const quint64 generation = ++m_debounceGeneration;
    if (m_muted || !m_field->hasFocus())
        return;
    // An empty text passes on to the wait, where it becomes "/". A text without a "/", or the path
    // already shown, has nothing to list and closes the list.
    if (!text.isEmpty() && (!text.contains(QLatin1Char('/')) || text == selectedPath())) {
        removeOverlay();
        return;
    }
    QPointer<PathSuggestions> self(this);
    schedule(kDebounceMs, [self, generation, text] {
        if (self)
            self->onDebounce(generation, text);
    });
}

// Does nothing unless this wait belongs to the latest text. Typing "docs/w" and then "docs/wo"
// within 200 ms starts two waits, and only the second gets past the generation check.
void PathSuggestions::onDebounce(quint64 generation, const QString& text) {
    if (generation != m_debounceGeneration || !m_field->hasFocus())
        return;
    if (text.isEmpty())
        m_field->setText(QStringLiteral("/"));  // starts a wait of its own
    else if (!text.contains(QLatin1Char('/')))
        return;
    // The popup reads the field itself, so after the setText above it works with "/" and not with
    // the empty text this wait began with.
    [[maybe_unused]] auto listing = showFolderPopup();
}

// "/docs/wo" gives parent "docs" and partial "wo"; "docs/" gives parent "docs" and an empty
// partial, which matches every name; "/" leaves both empty, which stands for the root.
PathSuggestions::TypedPath PathSuggestions::splitTypedPath(QString text) {
    if (text.startsWith(QLatin1Char('/')))
        text.remove(0, 1);
    const int slash = text.lastIndexOf(QLatin1Char('/'));
    TypedPath out;
    out.partial = text.mid(slash + 1);
    out.parent = slash < 0 ? QString() : text.left(slash);
    return out;
}

// With the name "work", "docs/wo" becomes "docs/work/", "docs/" becomes "docs/work/" and "/wo"
// becomes "work/". The closing "/" is taken off again in handlePathChange.
QString PathSuggestions::textAfterChoosing(const QString& text, const QString& name) {
    if (text.endsWith(QLatin1Char('/')))
        return text + name + QLatin1Char('/');
    int separator = text.lastIndexOf(QLatin1Char('/'));
#ifdef Q_OS_WIN
    separator = std::max(separator, int(text.lastIndexOf(QLatin1Char('\\'))));
#endif
    // A directory part of "/" (or nothing before the separator) counts as none.
    const QString directory = separator <= 0 ? QString() : text.left(separator);
    return directory.isEmpty() ? name + QLatin1Char('/') : directory + QLatin1Char('/') + name + QLatin1Char('/');
}

QCoro::Task<void> PathSuggestions::showFolderPopup() {
    if (m_fetching)
        co_return;
    // Set before the first suspension, so that a second call made during the listing returns at
    // the check above.
    m_fetching = true;
    removeOverlay();
    const TypedPath typed = splitTypedPath(m_field->text());
    // Builds a stand-alone item for the typed folder, as the listing takes an item and not a path.
    // It borrows the remote of the folder shown now; for "docs/work" the path is "docs/work" and
    // the name "work".
    auto parent = FileItemPtr::create();
    parent->IsDir = true;
    parent->Size = -1;
    parent->ID = QString();
    parent->Path = typed.parent;
    parent->Name = typed.parent.section(QLatin1Char('/'), -1);
    parent->Remote = m_view->shownFolder()->Remote;
    QPointer<PathSuggestions> self(this);
    const QList<FileItemPtr> children = co_await fetchChildFileItems(parent, true, false, 1, true);
    // The view, and this object with it, may have been destroyed during the wait, so no member is
    // touched before this check.
    if (!self)
        co_return;
    // Cleared ahead of the early return for an empty folder; otherwise one empty folder would
    // block all later listings.
    m_fetching = false;
    if (children.isEmpty())
        co_return;
    const QString partial = typed.partial.toLower();
    QList<FileItemPtr> matching;
    // Matches anywhere in the name and ignores case: "OR" finds "work".
    for (const FileItemPtr& child : children)
        if (child->Name.toLower().contains(partial))
            matching << child;
    // The view may have been hidden while the listing ran.
    if (m_view->isVisible())
        showOverlay(std::move(matching));
}

void PathSuggestions::showOverlay(QList<FileItemPtr> suggestions) {
    QWidget* window = m_field->window();
    // The card is built once per window and then reused. If the field now sits in another window,
    // the old card and the list inside it are deleted and new ones made there.
    if (!m_overlay || m_overlay->parentWidget() != window) {
        delete m_overlay;
        auto* card = new OverlayCard(window);
        card->setObjectName(QStringLiteral("pathSuggestionOverlay"));
        card->setAttribute(Qt::WA_ShowWithoutActivating);
        card->setFocusPolicy(Qt::NoFocus);
        auto* shadow = new QGraphicsDropShadowEffect(card);
        shadow->setBlurRadius(16);
        shadow->setOffset(0, 4);
        shadow->setColor(QColor(0, 0, 0, 90));
        card->setGraphicsEffect(shadow);
        auto* box = new QVBoxLayout(card);
        box->setContentsMargins(0, 4, 0, 4);
        m_list = new QListView(card);
        m_list->setObjectName(QStringLiteral("pathSuggestionList"));
        m_list->setFocusPolicy(Qt::NoFocus);
        m_list->setFrameShape(QFrame::NoFrame);
        m_list->setMouseTracking(true);
        m_list->setUniformItemSizes(true);
        m_list->setSelectionMode(QAbstractItemView::NoSelection);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_list->viewport()->setAutoFillBackground(false);
        m_list->setAutoFillBackground(false);
        m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        m_list->setItemDelegate(new SuggestionDelegate(m_list));
        // The model belongs to this object, so it outlives a card that is deleted and serves the
        // next one.
        if (!m_model)
            m_model = new SuggestionListModel(this);
        m_list->setModel(m_model);
        box->addWidget(m_list);
        connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
            if (index.isValid() && index.row() < m_model->items().size())
                selectSuggestion(m_model->items().at(index.row()));
        });
        m_overlay = card;
        // The list follows the field: every widget between the field and the
        // window may move it.
        for (QWidget* w = m_field; w && w != window; w = w->parentWidget())
            w->installEventFilter(this);
        window->installEventFilter(this);
    }
    // The rows go in before placeOverlay, which takes the card's height from their number.
    m_model->setItems(std::move(suggestions));
    m_list->verticalScrollBar()->setValue(0);
    placeOverlay();
    m_overlay->show();
    // The card is an ordinary child widget, so it must be raised to lie above its siblings in the
    // window.
    m_overlay->raise();
    m_overlayShown = true;
}

void PathSuggestions::placeOverlay() {
    if (!m_overlay)
        return;
    const int rows = int(m_model->items().size());
    // The added 8 is the layout's margin of 4 above and 4 below: 5 rows give 160 + 8 = 168, while
    // 10 rows (320) are cut to 300 + 8 = 308 and scroll.
    const int height = std::min(rows * kRowHeight, kOverlayMaxHeight) + 8;
    m_overlay->setFixedSize(kOverlayWidth, height);
    // The card's parent is the window, so the point 40 below the field's top is mapped into window
    // coordinates.
    m_overlay->move(m_field->mapTo(m_field->window(), QPoint(0, kOverlayOffset)));
}

void PathSuggestions::removeOverlay() {
    if (m_overlay)
        m_overlay->hide();
    m_overlayShown = false;
}

// The new text is worked out from what the field holds now; the field itself is not written here
// but by the view, once the folder has been confirmed.
void PathSuggestions::selectSuggestion(const FileItemPtr& folder) {
    const QString text = textAfterChoosing(m_field->text(), folder->Name);
    removeOverlay();
    [[maybe_unused]] auto going = handlePathChange(text);
}

// Waits for the next turn of the event loop, then reads the path afresh, so the field gets the
// folder shown at that moment.
void PathSuggestions::restoreFieldLater() {
    QPointer<PathSuggestions> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->setFieldText(self->selectedPath());
    });
}

QCoro::Task<void> PathSuggestions::handlePathChange(QString text) {
    removeOverlay();
    ++m_debounceGeneration;  // a wait still pending from typing opens nothing after this
    const FileItemPtr selected = m_view->shownFolder();
    if (text.isEmpty() || text == selected->Path)
        co_return;
    // Drops one "/" at each end: "/docs/work/" is checked as "docs/work", and "/" becomes the
    // empty path of the root.
    QString path = text;
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (!selected->Remote) {
        restoreFieldLater();
        co_return;
    }
    QPointer<PathSuggestions> self(this);
    // `selected` is kept across the wait, so the remote passed here stays alive even if the view
    // moves to another folder meanwhile.
    const FolderCheck check = co_await checkFolder(*selected->Remote, path);
    if (!self)
        co_return;
    // A failed check puts the path back without a message from here; the snack bar is kept for a
    // folder found to be missing.
    if (check.error) {
        restoreFieldLater();
        co_return;
    }
    if (!check.folder) {
        restoreFieldLater();
        showSnackBar(AppLocalizations::current().folderNotFound(), SnackBarKind::failure, kNotFoundMessageMs);
        co_return;
    }
    // The view puts the folder's path into the field; that text opens nothing.
    m_muted = true;
    m_view->onFolderSelectedByListView(check.folder);
    m_muted = false;
}

// Wraps round: with 3 rows the highlight goes none, 0, 1, 2, 0.
void PathSuggestions::arrowDown() {
    const int n = int(m_model->items().size());
    if (n == 0)
        return;
    const int i = m_model->highlighted();
    m_model->setHighlighted(i < 0 ? 0 : (i + 1) % n);
    scrollToHighlighted();
}

// Does not wrap: from row 0 the highlight goes to -1 (none), and Enter then submits the typed text
// again.
void PathSuggestions::arrowUp() {
    const int i = m_model->highlighted();
    if (i < 0)
        return;
    m_model->setHighlighted(i - 1);
    scrollToHighlighted();
}

// Scrolls in proportion to the row's place in the list. Fewer than two rows are left out, which
// also keeps n - 1 from being zero.
void PathSuggestions::scrollToHighlighted() {
    const int n = int(m_model->items().size());
    if (!m_overlay || !m_overlay->isVisible() || n < 2)
        return;
    QScrollBar* bar = m_list->verticalScrollBar();
    const int index = std::max(0, m_model->highlighted());
    // With 11 rows and a bar maximum of 52, row 5 scrolls to 5 * 52 / 10 = 26 and row 10 to 52.
    const int target = std::clamp(index * bar->maximum() / (n - 1), bar->minimum(), bar->maximum());
    auto* animation = new QPropertyAnimation(bar, "value", m_list);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Returns true when the key is used up and must not reach the field. Repeats of a held key go to
// the field, so each press moves the highlight by one row at most.
bool PathSuggestions::handleKey(QKeyEvent* e) {
    if (e->isAutoRepeat())
        return false;
    const int key = e->key();
    // With no list open only Escape is taken: it leaves the field and drops what was typed.
    if (!m_overlayShown) {
        if (key != Qt::Key_Escape)
            return false;
        m_field->clearFocus();
        setFieldText(selectedPath());
        return true;
    }
    switch (key) {
    case Qt::Key_Down:
        arrowDown();
        return true;
    case Qt::Key_Up:
        arrowUp();
        return true;
    case Qt::Key_Escape:
        removeOverlay();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const int i = m_model->highlighted();
        if (i >= 0 && i < m_model->items().size()) {
            selectSuggestion(m_model->items().at(i));
            return true;
        }
        // An empty field goes to the root. The field still submits its empty text afterwards,
        // which handlePathChange ignores.
        if (m_field->text().isEmpty()) {
            m_field->clearFocus();
            [[maybe_unused]] auto going = handlePathChange(QStringLiteral("/"));
        }
        return false;  // the field submits its own text
    }
    default:
        return false;
    }
}

void PathSuggestions::onFocusRecheck() {
    // Looks at the focus as it is after the delay, so a brief loss does not close the list. For a
    // click in the empty field the 200 ms here and the 200 ms of the typing wait add up to 400
    // before the listing starts.
    if (!m_field->hasFocus()) {
        if (m_overlayShown)
            removeOverlay();
    } else if (!m_overlayShown && m_field->text().isEmpty() && m_focusClicked) {
        // Only a click in the empty field asks for the root's folders: focus
        // that arrives by Tab, by the window coming back or by the program
        // opens nothing.
        onTextChanged(m_field->text());
    }
}

bool PathSuggestions::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field) {
        switch (event->type()) {
        case QEvent::KeyPress:
            return handleKey(static_cast<QKeyEvent*>(event));
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            // Each focus change overwrites the flag, so a loss of focus also clears it before the
            // recheck reads it.
            m_focusClicked = event->type() == QEvent::FocusIn &&
                             static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason;
            QPointer<PathSuggestions> self(this);
            schedule(kFocusRecheckMs, [self] {
                if (self)
                    self->onFocusRecheck();
            });
            break;
        }
        case QEvent::Hide:
            removeOverlay();
            break;
        default:
            break;
        }
    }
    // Reached for the field, its ancestors and the window, since a move or resize of any of them
    // can shift the field.
    if (m_overlayShown && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeOverlay();
    return QObject::eventFilter(watched, event);
}
