#pragma once
// The dialog that enters a new external rclone connection or changes one. A
// connection is saved only after a successful test in this same dialog, with
// the values as typed; display names of external connections are unique.

#include "model/connection_info.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

class NewConnectionDialog : public QWidget {
    Q_OBJECT
public:
    // Saves a new connection; false when it was refused (its name is taken).
    using OnSave = std::function<QCoro::Task<bool>(ConnectionInfoPtr)>;

    // `connection`: the connection to edit (it stays unchanged until saved), or
    // null for a new one. Edits are saved through ConnectionController::editConnection.
    NewConnectionDialog(OnSave onSave, ConnectionInfoPtr connection = {}, QWidget* parent = nullptr);

    // Shows the dialog on the dialog layer (a click outside does not close it).
    // `onClosed` receives true after a save, false otherwise. Returns at once.
    static QPointer<NewConnectionDialog> show(OnSave onSave, ConnectionInfoPtr connection,
                                              std::function<void(bool)> onClosed = {});

    // Whether an external connection other than `except` has this display name,
    // or the name is the embedded rclone's (which no external connection may take).
    static bool isDuplicateDisplayName(const QString& name, ConnectionInfoPtr except = {});

    bool isEdit() const { return bool(m_original); }
    bool testPassed() const { return m_testPassed; }
    // Whether closing now would throw away what was typed or ticked since the
    // dialog opened (it then asks first).
    bool hasUnsavedInput() const;
    ConnectionInfoPtr connectionInfo() const { return m_info; }

    QCoro::Task<void> testConnection();
    QCoro::Task<void> save();

signals:
    void testFinished(bool passed);
    // A save ended: true when the connection was saved (the dialog then closes).
    void saveFinished(bool saved);

private:
    QLineEdit* addField(QVBoxLayout* col, const QString& label, const QString& objectName, const QString& text,
                        TextEditingController* controller, bool hidden = false);
    void onTextChanged();
    void updateAccountRows();
    void refuse(const QString& message);
    QStringList input() const;

    OnSave m_onSave;
    ConnectionInfoPtr m_original;
    ConnectionInfoPtr m_info;
    bool m_testPassed = false;
    quint64 m_edits = 0;          // counts text changes, so a test outrun by typing does not count
    bool m_running = false;
    QLineEdit* m_displayName = nullptr;
    QLineEdit* m_remoteAddress = nullptr;
    QLineEdit* m_userName = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_useAccount = nullptr;
    QCheckBox* m_disableSsl = nullptr;
    QWidget* m_accountRows = nullptr;
    QStringList m_openedInput;
};
