#pragma once
// The page every window shows: a custom title bar, the ribbon's place, one to
// three explorer panel slots, the resizable jobs area and the status bar; or,
// while no connection was ever selected, the no-connection view (the log).

#include "view/explorer/explorer_panel_keys.h"
#include "view/main/main_menu_commands.h"

#include <QPointer>
#include <QDialog>
#include <QWidget>
#include <array>
#include <optional>

class MainKeyHandler;
class MainMenuBar;
class MainPageController;
class QAbstractButton;
class QLabel;
class QStackedLayout;
class QVBoxLayout;
class QHBoxLayout;


namespace main_page {
// The next jobs-area height for a drag of the handle by `dy` (positive
// downwards) in a window `windowHeight` high; none when the update is ignored.
std::optional<double> nextBottomHeight(double height, double dy, double windowHeight);
// The status bar's connection text, from the connection state: "Connecting..."
// until the selected connection answers, then "Connected to rclone <version>
// (<address>, <os>)", and "No connection" when it does not answer or none is selected.
QString connectionText();
} // namespace main_page

class MainPage : public QWidget {
    Q_OBJECT
public:
    // The page takes ownership of the controller; `commands` are what its
    // ribbon opens in other parts of the program; `panelFactory` makes the
    // explorer panel of each slot as it is shown (none: the slots stay empty).
    MainPage(MainPageController* controller, MainMenuCommands commands, ExplorerPanelKeys::Factory panelFactory,
             QWidget* parent = nullptr);
    ~MainPage() override;

    MainPageController* controller() const { return m_controller; }

    // Starts the controller (connection test, loads, deferred tasks).
    void start();
    // Makes the panels the stored panel count asks for (start() does it too).
    void preparePanels();

    bool showsNoConnectionView() const;
    double bottomHeight() const { return m_bottomHeight; }
    // Applies one drag update of the jobs-area handle.
    void dragResizeHandle(double dy);

    // Slots that the explorer and the jobs area fill.
    QWidget* panelSlot(int index) const { return m_panels.at(size_t(index)); }
    int visiblePanelCount() const;
    QWidget* ribbonArea() const { return m_ribbon; }
    QWidget* jobsArea() const { return m_jobs; }
    QString statusConnectionText() const;
    // The notice over the content while the connection does not answer (hidden otherwise).
    QLabel* notAnsweringNotice() const { return m_notAnsweringNotice; }
    // The notice shown while the program's rclone is not started because its
    // configuration is encrypted and no password is set (hidden otherwise), in
    // the view that shows: its text and the button that opens the settings.
    QLabel* configLockedNotice() const;
    QAbstractButton* configLockedSettingsButton() const;
    QWidget* titleBar() const { return m_titleBar; }
    // The No-connection view's own title bar (move, minimise, maximise, close).
    QWidget* noConnectionTitleBar() const { return m_noConnectionTitleBar; }
    // The no-connection dialog while it is open (in the window's dialog layer).
    QWidget* noConnectionDialog() const { return m_noConnectionDialog; }
    // Opens it, or, while other dialogs are open in the layer, once they are closed.
    void showNoConnectionDialog();
    void closeNoConnectionDialog();

    // The close action of the title bar's close button and Ctrl+W: the window's
    // own close rules (the one-time tray notice, then tray, minimise or end).
    void closeAction();
    MainKeyHandler* keyHandler() const { return m_keyHandler; }
    MainMenuBar* menuBar() const { return m_menuBar; }
    // Shows two panels (not stored) and opens the source remote in panel 0 and
    // the destination remote in panel 1 (the jobs area, on a double-click).
    void openSourceAndDestinationRemote(const QString& source, const QString& destination);

signals:
    // "Connection Manager" in the no-connection dialog.
    void connectionManagerRequested();

protected:
    void showEvent(QShowEvent* e) override;

private:
    // Where the keyboard starts: the first explorer panel (its file list once
    // it shows), unless the focus is already somewhere below the title bar.
    void focusExplorer();
    QWidget* buildMainView();
    QWidget* buildNoConnectionView();
    QWidget* buildTitleBar();
    QWidget* buildStatusBar();
    QWidget* buildContent();
    // The configuration-password notice of one view (see configLockedNotice).
    QWidget* buildConfigLockedNotice(QWidget* view);
    void updateView();
    void updatePanels();
    void updateConnectionText();
    void applyColors();

    MainPageController* m_controller;
    ExplorerPanelKeys::Factory m_panelFactory;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_mainView = nullptr;
    QWidget* m_noConnectionView = nullptr;
    QWidget* m_titleBar = nullptr;
    QWidget* m_noConnectionTitleBar = nullptr;
    QLabel* m_noConnectionStatusLabel = nullptr;
    QWidget* m_ribbon = nullptr;
    QWidget* m_jobs = nullptr;
    QWidget* m_statusBar = nullptr;
    QLabel* m_connectionLabel = nullptr;
    QLabel* m_notAnsweringNotice = nullptr;
    std::function<void()> m_showSettings;
    QWidget* m_lockedNotice = nullptr;               // in the main view
    QWidget* m_noConnectionLockedNotice = nullptr;   // in the No-connection view
    std::array<QWidget*, 3> m_panels{};
    std::array<QWidget*, 2> m_dividers{};
    double m_bottomHeight;
    QPointer<QWidget> m_noConnectionDialog;
    bool m_noConnectionDialogWaiting = false;
    bool m_focusPlaced = false;
    MainKeyHandler* m_keyHandler = nullptr;
    MainMenuBar* m_menuBar = nullptr;
};
