#pragma once
// The connection manager: the embedded rclone and the external rclone servers,
// which one is selected, testing and selecting a connection, adding, editing
// and deleting external ones, and rclone's self-update of the embedded rclone.

#include "model/connection_info.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;

class ConnectionManagerDialog : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionManagerDialog(QWidget* parent = nullptr);

    // Records "show_connection_manager_dlg" and shows the manager on the dialog
    // layer of the window (a click outside closes it). Returns at once. `context`
    // may be null: there is one dialog layer per window.
    static QPointer<ConnectionManagerDialog> show(QWidget* context);

    // True while a self-update of the embedded rclone runs (for the whole process:
    // a manager opened meanwhile shows it too).
    static bool isUpdating();
    // True from the first drawing after the stored connections were reloaded.
    bool isInitialized() const { return m_initialized; }

signals:
    // The cards were drawn again.
    void redrawn();
    // A connect, delete or self-update started here has ended.
    void actionFinished();

private:
    QCoro::Task<void> initialize();
    void scheduleRedraw();
    void redrawOnceReleased();
    void redraw();
    // A button of the cards the user holds down, or null.
    QAbstractButton* heldButton() const;
    QWidget* buildSelectedConnectionInfo(ConnectionInfoPtr selected);
    QWidget* buildEmbeddedRcloneCard(ConnectionInfoPtr internal, bool selected, bool connected);
    QWidget* buildExternalRcloneCard(ConnectionInfoPtr info, int index, bool selected);

    QCoro::Task<void> handleExternalRcloneConnectPress(ConnectionInfoPtr info);
    QCoro::Task<void> handleEmbeddedRcloneConnectButtonPress();
    QCoro::Task<void> handleExternalRcloneDeletePress(ConnectionInfoPtr info);
    void handleExternalRcloneEditPress(ConnectionInfoPtr info);
    void handleNewConnectionPress();
    QCoro::Task<void> handleSelfUpdate();

    QVBoxLayout* m_bodyLayout = nullptr;
    QPointer<QWidget> m_body;
    bool m_redrawPending = false;
    bool m_initialized = false;
    bool m_busy = false;
};

// The failure dialog of a connection test: "Connection failed" with
// `errorMessage`, or the catalog's "Unable to connect ..." text without one.
void showConnectionFailedDialog(std::optional<QString> errorMessage = std::nullopt);

// Asks whether to update the embedded rclone, showing the executable that the
// update replaces. True for Proceed.
QCoro::Task<bool> confirmSelfUpdateDialog();
