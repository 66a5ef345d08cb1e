#pragma once
// The ribbon: a strip of four tabs (Home, Remote, Settings, Help) below the
// title bar and the command row of the selected tab. The row is pinned (always
// shown) or shown on demand: a tab click opens it, and a command, a click on
// the row's empty area or a second click on the same tab closes it again. The
// pinned state is kept in the preference "isMenuVisible".

#include "view/main/main_menu_commands.h"

#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class Preferences;
class QHBoxLayout;
class QPropertyAnimation;
class QGraphicsOpacityEffect;

class MainMenuBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 200;

    // `commands`: what the ribbon opens in other parts of the program.
    // `togglePanelCount` and `updateExplorerLayout`: the main page's commands.
    // `prefs`: the store of "isMenuVisible" (the process's store when null).
    MainMenuBar(MainMenuCommands commands, int viewCount, std::function<void()> togglePanelCount, std::function<void()> updateExplorerLayout,
                Preferences* prefs = nullptr, QWidget* parent = nullptr);
    ~MainMenuBar() override;

    int selectedMenuIndex() const { return m_selectedMenuIndex; }
    const QStringList& menuTitles() const { return m_menuTitles; }
    bool isMenuVisible() const { return m_isMenuVisible; }
    bool isMenuTemporarilyShown() const { return m_isMenuTemporarilyShown; }
    // The command row is (or is becoming) shown.
    bool isPanelShown() const { return m_isMenuVisible || m_isMenuTemporarilyShown; }

    // The panel count the View count icon shows.
    void setViewCount(int count);

    // A click on tab `index` (0 to 3).
    void selectMenu(int index);
    // A click on the pin button.
    void toggleMenuVisibility();
    // A click on the command row's empty area.
    void closeTemporaryMenu();
    void loadMenuVisibility();
    void saveMenuVisibility(bool value);

    // The width of a tab title on one line at 12 px, bold.
    static double calculateTextWidth(const QString& text);

    // The Help tab's commands that are shown only when configured.
    static bool hasFeedbackAddress();
    static bool hasHomepageAddress();
    static bool hasUpdateFeed();

signals:
    // The state changed (after the view follows it).
    void stateChanged();

protected:
    void changeEvent(QEvent* e) override;

private:
    struct Command;
    QList<Command> commandsOf(int tab) const;
    void runCommand(const Command& command);
    void rebuildTabs();
    void rebuildRow();
    void applyState(bool animate);
    void retranslate();
    QWidget* makeCommandRow(int tab);
    QWidget* makePinButton();

    MainMenuCommands m_commands;
    int m_viewCount;
    std::function<void()> m_togglePanelCount;
    std::function<void()> m_updateExplorerLayout;
    Preferences* m_prefs;

    int m_selectedMenuIndex = 0;
    QStringList m_menuTitles;
    bool m_isMenuVisible = true;
    bool m_isMenuTemporarilyShown = false;

    QWidget* m_header = nullptr;
    QHBoxLayout* m_tabRow = nullptr;
    QWidget* m_panel = nullptr;
    QWidget* m_rowHolder = nullptr;
    QPointer<QWidget> m_row;
    QGraphicsOpacityEffect* m_fade = nullptr;
    QPropertyAnimation* m_grow = nullptr;
    QPropertyAnimation* m_fadeAnimation = nullptr;
};

// The ribbon's icons (our own line drawings), by name.
QIcon ribbonIcon(const QString& name);
