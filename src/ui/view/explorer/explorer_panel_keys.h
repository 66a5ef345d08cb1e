#pragma once
// How the rest of the window reaches the explorer panels. The main page owns
// three panel slots; while a slot is shown it holds a panel view made by the
// factory the page was given, and that view's state is reachable here by slot
// index. A slot that is not shown holds no panel (its view is destroyed).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>

// What other parts of the window ask of one shown explorer panel.
class ExplorerPanelViewState {
public:
    virtual ~ExplorerPanelViewState() = default;

    // Clears the tabs, adds the local-disk tab again when the panel holds it,
    // selects tab 0 and saves the tab list.
    virtual void resetTabs() = 0;
    // A local-disk name selects tab 0; otherwise selects the first tab whose
    // first root is that remote, or adds (and saves) a tab rooted at it.
    virtual void selectOrAddTabUsingRemoteName(const QString& remoteName) = 0;
    // Roots a new tab at the remote of that name (made from the name, type and
    // provider when the remote list has none); saves the tab list when asked.
    virtual void addTab(const QString& remoteName, const QString& remoteType = {}, const QString& provider = {},
                        bool save = true) = 0;
    // Opens the mount dialog with no panel preselected.
    virtual void showMountDialog() = 0;
    // The index of the tab the panel shows.
    virtual int selectedTabIndex() const = 0;
};

class ExplorerPanelKeys : public QObject {
    Q_OBJECT
public:
    static constexpr int kSlots = 3;

    // Makes the panel view of a slot: its index (0 to 2), whether it holds the
    // local-disk tab (slot 0 only) and the slot widget to live in. The widget
    // returned must also be an ExplorerPanelViewState. The main page is given one.
    using Factory = std::function<QWidget*(int index, bool holdsLocalDisks, QWidget* slot)>;

    // The shown panels of this process (explorerPanelKeys).
    static ExplorerPanelKeys& instance();

    // The state of the panel shown in `index`, or null while none is.
    ExplorerPanelViewState* currentState(int index) const;
    QWidget* currentView(int index) const;

    // The main page: `view` (an ExplorerPanelViewState) is now shown in slot
    // `index`; null when the slot shows none.
    void attach(int index, QWidget* view);

signals:
    // A slot's panel came or went.
    void panelChanged(int index);

private:
    std::array<QPointer<QWidget>, kSlots> m_views;
};

inline ExplorerPanelKeys& explorerPanelKeys() { return ExplorerPanelKeys::instance(); }
