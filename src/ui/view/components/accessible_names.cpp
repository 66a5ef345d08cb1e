#include "view/components/accessible_names.h"

#include "l10n/app_language.h"
#include "view/components/custom_dialog.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

namespace {

constexpr const char* kWindowRole = "nuvoraWindowRole"; // a role of the program's choosing
constexpr const char* kAlert = "nuvoraAlert";           // a notice read out when it appears
constexpr const char* kPolite = "nuvoraPolite";         // such a notice that waits for the reader's turn
constexpr const char* kPoliteNotice = "politeNotice";   // the window's notice of announcePolitely
constexpr const char* kToldName = "nuvoraToldName";     // a window's name as assistive technology last heard it
constexpr const char* kToldDescription = "nuvoraToldDescription"; // a tooltip as assistive technology last heard it
constexpr const char* kDialogMessage = "nuvoraDialogMessage";     // a label that is (part of) its dialog's message
constexpr const char* kToldMessage = "nuvoraToldMessage";         // a dialog's message as assistive technology last heard it

std::function<void(QAccessibleEvent*)>& eventWatcher() {
    static std::function<void(QAccessibleEvent*)> watcher;
    return watcher;
}

QString labelText(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text().trimmed();
    return {};
}

// A window or dialog: its role and its title as its name.
class WindowAccessible : public QAccessibleWidget {
public:
    WindowAccessible(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description && role() == QAccessible::Dialog)
            return components::dialogMessageOf(widget());
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        const QWidget* w = widget();
        if (!w->accessibleName().isEmpty())
            return w->accessibleName();
        if (w->isWindow() && !w->windowTitle().isEmpty())
            return w->windowTitle();
        return components::dialogTitleOf(w);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (role() == QAccessible::Dialog)
            s.modal = true;
        if (role() == QAccessible::ProgressBar)
            s.busy = true;
        return s;
    }
};

// The text a notice shows: its own as a label, else that of its first label.
QString shownText(const QWidget* w) {
    if (QString own = labelText(w); !own.isEmpty())
        return own;
    for (const QLabel* l : w->findChildren<QLabel*>())
        if (QString text = labelText(l); !text.isEmpty())
            return text;
    return {};
}

// A notice ("rclone is not answering", a page that says what could not be
// read, a snack bar): an alert, named by its short name or its text.
class AlertAccessible : public QAccessibleWidget {
public:
    explicit AlertAccessible(QWidget* w, QAccessible::Role role = QAccessible::AlertMessage)
        : QAccessibleWidget(w, role) {}

    QString text(QAccessible::Text t) const override {
        const QWidget* w = widget();
        if (t == QAccessible::Name)
            return w->accessibleName().isEmpty() ? shownText(w) : w->accessibleName();
        if (t == QAccessible::Description) {
            if (!w->accessibleDescription().isEmpty())
                return w->accessibleDescription();
            const QString shown = shownText(w);
            return shown == text(QAccessible::Name) ? QString() : shown;
        }
        return QAccessibleWidget::text(t);
    }
};

// Sends the alert event each time the notice is shown.
class AlertAnnouncer : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            QAccessibleEvent alert(watched, QAccessible::Alert);
            components::sendAccessibleEvent(&alert);
        }
        return false;
    }
};

// A drop-down list named by what it chooses ("Language"), its value being the
// entry chosen ("English"): the toolkit's own reads the entry as the name on
// Linux, where a screen reader then hears "English, combo box".
class ComboAccessible : public QAccessibleWidget {
public:
    explicit ComboAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return box()->currentText();
        return QAccessibleWidget::text(t);
    }

    // The list of entries, as the toolkit's own offers it.
    int childCount() const override { return box()->view() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && box()->view() ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && box()->view() && child->object() == box()->view() ? 0 : -1;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.hasPopup = true;
        s.expandable = true;
        s.expanded = box()->view() && box()->view()->isVisible();
        s.collapsed = !s.expanded;
        return s;
    }

    QStringList actionNames() const override {
        return QStringList{QAccessibleActionInterface::showMenuAction(), QAccessibleActionInterface::pressAction()} +
               QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == QAccessibleActionInterface::showMenuAction() ||
            action == QAccessibleActionInterface::pressAction())
            box()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }
};

// The name a window or dialog is read out by now.
QString currentName(QWidget* w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// A window or dialog named by its title (the title label of its frame, often):
// assistive technology is told of its new name when a change of language gives
// it one, once the views have put up their new texts.
class WindowNameFollower : public QObject {
public:
    explicit WindowNameFollower(QWidget* w) : QObject(w), m_window(w) {
        w->installEventFilter(this);
        connect(&AppLanguage::instance(), &AppLanguage::languageChanged, this, [this] {
            // Views put up their new texts on this signal or a turn of the
            // event loop after it: looked at after both.
            QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { tell(); }); });
        });
    }

private:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Show && !m_window->property(kToldName).isValid())
            m_window->setProperty(kToldName, currentName(m_window));
        return false;
    }
    void tell() {
        if (!m_window || !m_window->property(kToldName).isValid())
            return;  // never shown: heard of with its name when it is
        const QString name = currentName(m_window);
        if (name == m_window->property(kToldName).toString())
            return;
        m_window->setProperty(kToldName, name);
        QAccessibleEvent changed(m_window, QAccessible::NameChanged);
        components::sendAccessibleEvent(&changed);
    }
    QWidget* m_window;
};

// A control's description is its tooltip unless it has a description of its
// own; the toolkit tells assistive technology nothing when a tooltip changes
// (a new language gives most controls new ones). Told here, once per change.
class TooltipDescriptionWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTipChange || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        const QVariant told = w->property(kToldDescription);
        const QString tip = w->toolTip();
        if (told.isValid() && told.toString() == tip)
            return false;
        w->setProperty(kToldDescription, tip);
        // A control not shown yet was never read out (its first tooltip comes
        // as it is made); one shown may have been, before its tooltip was noted.
        if ((told.isValid() || w->isVisible()) && w->accessibleDescription().isEmpty()) {
            QAccessibleEvent changed(w, QAccessible::DescriptionChanged);
            components::sendAccessibleEvent(&changed);
        }
        return false;
    }
};

QAccessibleInterface* windowFactory(const QString&, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w)
        return nullptr;
    if (w->property(kAlert).toBool())
        return new AlertAccessible(w, w->property(kPolite).toBool() ? QAccessible::Notification
                                                                    : QAccessible::AlertMessage);
    if (auto* box = qobject_cast<QComboBox*>(w); box && !box->isEditable() && !box->accessibleName().isEmpty())
        return new ComboAccessible(box);
    const QVariant role = w->property(kWindowRole);
    if (!role.isValid())
        return nullptr;
    return new WindowAccessible(w, QAccessible::Role(role.toInt()));
}

} // namespace

namespace components {

void installAccessibleNames() {
    static const bool installed = [] {
        QAccessible::installFactory(windowFactory);
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(new TooltipDescriptionWatch(app));
        return true;
    }();
    Q_UNUSED(installed);
}

void setAccessibleRole(QWidget* w, QAccessible::Role role) {
    installAccessibleNames();
    if (!w || w->property(kWindowRole) == int(role))
        return;
    const bool first = !w->property(kWindowRole).isValid();
    w->setProperty(kWindowRole, int(role));
    if (first && (role == QAccessible::Dialog || role == QAccessible::Window))
        new WindowNameFollower(w);
    // An interface made before (a name set while the widget was built asks
    // for one) has the old role: the next question makes a new one.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(w); made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void markAsWindow(QWidget* w, QAccessible::Role role) { setAccessibleRole(w, role); }

void markAsAlert(QWidget* w) {
    installAccessibleNames();
    if (!w || w->property(kAlert).toBool())
        return;
    w->setProperty(kAlert, true);
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(w);
        made && made->role() != QAccessible::AlertMessage)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    w->installEventFilter(new AlertAnnouncer(w));
}

void announceAgain(QWidget* alert) {
    if (!alert || !alert->isVisible())
        return;
    QAccessibleEvent again(alert, QAccessible::Alert);
    sendAccessibleEvent(&again);
    QAccessibleEvent hidden(alert, QAccessible::ObjectHide);
    sendAccessibleEvent(&hidden);
    QAccessibleEvent shown(alert, QAccessible::ObjectShow);
    sendAccessibleEvent(&shown);
}

void announcePolitely(QWidget* from, const QString& text) {
    QWidget* window = from ? from->window() : nullptr;
    if (!window || !window->isVisible() || text.isEmpty())
        return;
    // A notice of its own for each announcement, drawn nowhere: a reader that
    // asks what it says hears its words, not those of a later one.
    auto* notice = new QWidget(window);
    notice->setObjectName(QLatin1String(kPoliteNotice));
    notice->setFocusPolicy(Qt::NoFocus);
    notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice->setGeometry(0, 0, 0, 0);
    notice->setAccessibleName(text);
    notice->setProperty(kPolite, true);
    markAsAlert(notice);
    // The toolkit tells the bus that it shows, and markAsAlert's watch sends
    // the alert event. Hidden again at once (the window shown again later
    // does not say it again), and gone once a reader has long had its words.
    notice->show();
    QTimer::singleShot(0, notice, &QWidget::hide);
    QTimer::singleShot(60000, notice, &QObject::deleteLater);
}

void sendAccessibleEvent(QAccessibleEvent* event) {
    if (const auto& watcher = eventWatcher())
        watcher(event);
    QAccessible::updateAccessibility(event);
}

namespace {
// The accessible child of `view` that is the cell of `index`, or -1.
int itemChild(QAbstractItemView* view, const QModelIndex& index) {
    if (!view || !index.isValid() || index.model() != view->model())
        return -1;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
    QAccessibleTableInterface* table = iface ? iface->tableInterface() : nullptr;
    if (!table)
        return -1;
    // A tree's accessible rows are its shown rows, counted from the top.
    int row = index.row();
    if (auto* tree = qobject_cast<QTreeView*>(view)) {
        row = 0;
        QModelIndex at = view->model()->index(0, 0, view->rootIndex());
        const QModelIndex wanted = index.siblingAtColumn(0);
        while (at.isValid() && at != wanted) {
            at = tree->indexBelow(at);
            ++row;
        }
        if (!at.isValid())
            return -1;
    }
    QAccessibleInterface* cell = table->cellAt(row, index.column());
    return cell ? iface->indexOfChild(cell) : -1;
}
} // namespace

void sendItemStateChanged(QAbstractItemView* view, const QModelIndex& index, QAccessible::State changed) {
    const int child = itemChild(view, index);
    if (child < 0)
        return;
    QAccessibleStateChangeEvent event(view, changed);
    event.setChild(child);
    sendAccessibleEvent(&event);
}

void sendItemEvent(QAbstractItemView* view, const QModelIndex& index, QAccessible::Event type) {
    const int child = itemChild(view, index);
    if (child < 0)
        return;
    QAccessibleEvent event(view, type);
    event.setChild(child);
    sendAccessibleEvent(&event);
}

void setAccessibleEventWatcher(std::function<void(QAccessibleEvent*)> watcher) { eventWatcher() = std::move(watcher); }

QString dialogTitleOf(const QWidget* dialog) {
    if (!dialog)
        return {};
    if (!dialog->accessibleName().isEmpty())
        return dialog->accessibleName();
    // The frame's title: a label, or the first label with text in the title row.
    const CustomDialog* frame = qobject_cast<const CustomDialog*>(dialog);
    if (!frame)
        frame = dialog->findChild<CustomDialog*>();
    if (frame && frame->titleWidget()) {
        if (QString text = labelText(frame->titleWidget()); !text.isEmpty())
            return text;
        for (const QLabel* l : frame->titleWidget()->findChildren<QLabel*>())
            if (QString text = labelText(l); !text.isEmpty())
                return text;
    }
    if (const QLabel* title = dialog->findChild<QLabel*>(QStringLiteral("dialogTitle")))
        return labelText(title);
    return {};
}

QString dialogMessageOf(const QWidget* dialog) {
    if (!dialog)
        return {};
    if (!dialog->accessibleDescription().isEmpty())
        return dialog->accessibleDescription();
    QStringList marked;
    for (const QWidget* part : dialog->findChildren<QWidget*>())
        if (part->property(kDialogMessage).toBool() && !part->isHidden())
            if (QString text = labelText(part); !text.isEmpty())
                marked << text;
    if (!marked.isEmpty())
        return marked.join(u'\n');
    const CustomDialog* frame = qobject_cast<const CustomDialog*>(dialog);
    if (!frame)
        frame = dialog->findChild<CustomDialog*>();
    return frame ? labelText(frame->contentWidget()) : QString();
}

void markAsDialogMessage(QWidget* label) {
    if (label)
        label->setProperty(kDialogMessage, true);
}

void tellDialogMessage(QWidget* dialog) {
    if (!dialog)
        return;
    const QString message = dialogMessageOf(dialog);
    const QVariant told = dialog->property(kToldMessage);
    if (message.isEmpty() || (told.isValid() && told.toString() == message))
        return;
    dialog->setProperty(kToldMessage, message);
    QAccessibleEvent changed(dialog, QAccessible::DescriptionChanged);
    sendAccessibleEvent(&changed);
}

void setAccessibleNameTold(QWidget* w, const QString& name) {
    if (!w || w->accessibleName() == name)
        return;
    w->setAccessibleName(name);
    if (w->property(kToldName).isValid())
        w->setProperty(kToldName, currentName(w));  // a window: told here, not again
    QAccessibleEvent changed(w, QAccessible::NameChanged);
    sendAccessibleEvent(&changed);
}

void nameFromCatalog(QWidget* w, std::function<QString()> name, bool tooltip) {
    if (!w || !name)
        return;
    const auto apply = [w, name = std::move(name), tooltip] {
        const QString text = name();
        setAccessibleNameTold(w, text);
        if (tooltip)
            w->setToolTip(text);
    };
    apply();
    QObject::connect(&AppLanguage::instance(), &AppLanguage::languageChanged, w, apply);
}

} // namespace components
