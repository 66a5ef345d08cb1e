#pragma once
// Desktop notifications on systems with toast notifications: the toast's
// document built from a notification, the program's identity towards the
// toast facility (application name and id, the activator's GUID, all fixed
// for the product), and activations turned back into responses. The system
// call that shows a toast document is a presenter; none exists on this
// system, so the D-Bus service is used here.

#include "platform/notifications.h"

#include <QMap>
#include <functional>
#include <memory>

struct ToastSettings {
    QString appName;
    QString appUserModelId;
    QString activatorGuid;
    // The values of this build.
    static ToastSettings fromBuild();
};

// The toast document: title and body, the further lines, the application's
// image, one details button carrying the payload (foreground activation,
// input id hint), and the payload as the toast's own launch argument, so that
// a click on the body reports the same text as the button.
QString toastXml(const DesktopNotification& notification);

// A toast activation: the argument text and the input values. Both the
// action id and the payload are the argument; an empty argument has neither.
NotificationResponse toastActivationResponse(const QString& argument, const QMap<QString, QString>& input);

// What shows toast documents (the system's toast facility).
class ToastPresenter {
public:
    virtual ~ToastPresenter() = default;
    // Registers the program with the facility; false when it refuses.
    virtual bool initialize(const ToastSettings& settings) = 0;
    // Shows a toast document under the program's id; false when not shown.
    virtual bool show(int id, const QString& xml) = 0;
    // Called by the presenter for each activation of one of our toasts.
    std::function<void(const QString& argument, const QMap<QString, QString>& input)> onActivated;
};

class ToastNotificationService : public NotificationService {
    Q_OBJECT
public:
    ToastNotificationService(ToastSettings settings, std::unique_ptr<ToastPresenter> presenter,
                             QObject* parent = nullptr);
    bool isInitialized() const { return m_initialized; }
    QCoro::Task<bool> show(DesktopNotification notification) override;

private:
    ToastSettings m_settings;
    std::unique_ptr<ToastPresenter> m_presenter;
    bool m_initialized = false;
};
