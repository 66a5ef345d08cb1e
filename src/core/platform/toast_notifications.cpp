/*
 * Turns a notification into a toast document, hands it to a presenter, and turns the presenter's
 * activations back into responses. The service registers itself with the presenter once, on
 * construction; the outcome decides whether show() does anything later. The payload is the thread
 * through it all: it is written into the toast, comes back as the activation argument and leaves
 * in the responded() signal.
 */
#include "platform/toast_notifications.h"

#include "platform/build_settings.h"
#include "util/log.h"

#include <QUrl>
#include <QXmlStreamWriter>

ToastSettings ToastSettings::fromBuild() {
    return {QStringLiteral(NUVORA_TOAST_APP_NAME), QStringLiteral(NUVORA_TOAST_APP_ID),
            QStringLiteral(NUVORA_TOAST_ACTIVATOR_GUID)};
}

QString toastXml(const DesktopNotification& n) {
    QString xml;
    QXmlStreamWriter w(&xml);
    w.writeStartElement(QStringLiteral("toast"));
    // The writer escapes special characters in attributes and texts, so titles, lines and payloads
    // may contain quotes, ampersands or angle brackets without breaking the document.
    w.writeAttribute(QStringLiteral("launch"), n.payload);
    w.writeStartElement(QStringLiteral("visual"));
    w.writeStartElement(QStringLiteral("binding"));
    w.writeAttribute(QStringLiteral("template"), QStringLiteral("ToastGeneric"));
    w.writeTextElement(QStringLiteral("text"), n.title);
    w.writeTextElement(QStringLiteral("text"), n.body);
    // A generic toast takes three texts at its top; the further lines go in
    // a group below them, one line each.
    if (!n.lines.isEmpty()) {
        w.writeStartElement(QStringLiteral("group"));
        w.writeStartElement(QStringLiteral("subgroup"));
        for (const QString& line : n.lines) {
            w.writeStartElement(QStringLiteral("text"));
            w.writeAttribute(QStringLiteral("hint-style"), QStringLiteral("captionSubtle"));
            w.writeCharacters(line);
            w.writeEndElement();
        }
        w.writeEndElement();
        w.writeEndElement();
    }
    if (!n.imagePath.isEmpty()) {
        w.writeStartElement(QStringLiteral("image"));
        w.writeAttribute(QStringLiteral("placement"), QStringLiteral("appLogoOverride"));
        w.writeAttribute(QStringLiteral("src"), QUrl::fromLocalFile(n.imagePath).toString());
        w.writeEndElement();
    }
    w.writeEndElement(); // binding
    w.writeEndElement(); // visual
    w.writeStartElement(QStringLiteral("actions"));
    w.writeStartElement(QStringLiteral("action"));
    w.writeAttribute(QStringLiteral("content"), n.buttonLabel);
    // Same text as the launch attribute, so toastActivationResponse() needs no case for where the
    // user clicked.
    w.writeAttribute(QStringLiteral("arguments"), n.payload);
    w.writeAttribute(QStringLiteral("activationType"), QStringLiteral("foreground"));
    w.writeAttribute(QStringLiteral("hint-inputId"), n.buttonInputId);
    if (!n.imagePath.isEmpty())
        w.writeAttribute(QStringLiteral("imageUri"), QUrl::fromLocalFile(n.imagePath).toString());
    w.writeEndElement(); // action
    w.writeEndElement(); // actions
    w.writeEndElement(); // toast
    return xml;
}

NotificationResponse toastActivationResponse(const QString& argument, const QMap<QString, QString>& input) {
    NotificationResponse r;
    if (!argument.isEmpty()) {
        r.actionId = argument;
        r.payload = argument;
    }
    // The input values are passed on even when the argument is empty.
    r.input = input;
    return r;
}

ToastNotificationService::ToastNotificationService(ToastSettings settings, std::unique_ptr<ToastPresenter> presenter,
                                                   QObject* parent)
    : NotificationService(parent), m_settings(std::move(settings)), m_presenter(std::move(presenter)) {
    // Set before initialize(), so an activation delivered during registration already has a
    // receiver. The presenter must not be null, and since the callback captures this, it must not
    // be called once the service is gone.
    m_presenter->onActivated = [this](const QString& argument, const QMap<QString, QString>& input) {
        emit responded(toastActivationResponse(argument, input));
    };
    // Uses the member because the settings parameter has been moved from. A refusal is not
    // retried: the service stays usable, but each show() then returns false without reaching the
    // presenter.
    m_initialized = m_presenter->initialize(m_settings);
    if (!m_initialized)
        appLogError(QStringLiteral("Toast notifications could not be set up for ") + m_settings.appUserModelId);
}

QCoro::Task<bool> ToastNotificationService::show(DesktopNotification notification) {
    if (!m_initialized)
        co_return false;
    const bool shown = m_presenter->show(notification.id, toastXml(notification));
    if (!shown)
        appLogError(QStringLiteral("showNotification - the toast was not shown"));
    co_return shown;
}
