#pragma once
// Desktop notifications behind one interface of the OS layer: the freedesktop
// notification service over D-Bus here. A notification carries a details
// button and a payload; a click on its body or on the button comes back as a
// response holding that payload.

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

struct DesktopNotification {
    int id = 0;                // the program's own id (counted per process)
    QString title;
    QString body;
    QStringList lines;         // further lines under the body
    QString imagePath;         // a local image shown as the application's logo, or empty
    QString buttonLabel;       // the details button
    QString buttonInputId = QStringLiteral("syncDetails");
    QString payload;           // reported back by a click on the body or the button
};

// What a click reports: both texts are the notification's payload.
struct NotificationResponse {
    std::optional<QString> actionId;
    std::optional<QString> payload;
    QMap<QString, QString> input;
};

class NotificationService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Hands the notification to the system; false when it could not be shown.
    virtual QCoro::Task<bool> show(DesktopNotification notification) = 0;

signals:
    void responded(const NotificationResponse& response);
};

// The desktop notification service ("org.freedesktop.Notifications") on the
// session bus. The payload of each shown notification is kept by the
// service's id until the notification closes.
class DBusNotificationService : public NotificationService {
    Q_OBJECT
public:
    explicit DBusNotificationService(QObject* parent = nullptr);
    QCoro::Task<bool> show(DesktopNotification notification) override;

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QMap<uint, QString> m_payloads;
};

// The process's service (made on first use); tests may put their own in place.
NotificationService& notificationService();
void setNotificationService(NotificationService* service);
