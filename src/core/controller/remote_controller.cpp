#include "controller/remote_controller.h"

#include "controller/api/api.h"
#include "controller/api/api_remotes.h"
#include "controller/fetch_remote_list.h"
#include "l10n/app_localizations.h"
#include "util/log.h"

#include <QJsonDocument>

namespace {

// rclone's reason from a refused answer ("error"), or nothing for a body that is not JSON.
void appendReason(const API::HttpResponse& r, QString* errorBuffer) {
    if (!errorBuffer)
        return;
    const auto json = r.json();
    if (!json || !json->contains(QStringLiteral("error")))
        return;
    const QJsonValue e = json->value(QStringLiteral("error"));
    errorBuffer->append(e.isString() ? e.toString()
                                     : QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{e.toVariant()})
                                                             .toJson(QJsonDocument::Compact)));
}

nlohmann::ordered_json withObscure(nlohmann::ordered_json body, const RemoteController::Parameters& p) {
    if (!p.passwordKeys.isEmpty())
        body["opt"] = nlohmann::ordered_json{{"obscure", true}};
    return body;
}

} // namespace

RemoteController& RemoteController::instance() {
    static RemoteController controller;
    return controller;
}

QString RemoteController::selectedProvider(const ProviderItem& provider) {
    const Option* o = provider.option(QStringLiteral("provider"));
    return o ? o->text : QString();
}

RemoteController::Parameters RemoteController::buildParameters(const ProviderItem& provider) {
    Parameters p;
    const QString selected = selectedProvider(provider);
    for (const Option& o : provider.options) {
        // A changed option with a negated filter is sent even when emptied, so
        // that rclone forgets its earlier value; others only with a text.
        const bool negated = o.provider && o.provider->startsWith(QLatin1Char('!'));
        if (!o.changed || !shouldShowOption(o.provider, selected))
            continue;
        if (!negated && o.text.isEmpty())
            continue;
        const std::string key = o.name.toStdString();
        p.values[key] = o.text.trimmed().toStdString();
        p.passwordKeys.removeAll(o.name);
        if (o.isPassword)
            p.passwordKeys.append(o.name);
    }
    return p;
}

QString RemoteController::remoteNameProblem(const QString& name) {
    if (name.isEmpty())
        return {};
    const AppLocalizations& t = AppLocalizations::current();
    if (name.front().isSpace() || name.back().isSpace())
        return t.remoteNameSpaceAtEdge();
    if (name.startsWith(u'-'))
        return t.remoteNameStartsWithDash();
    for (const char32_t c : name.toUcs4()) {
        if (QChar::isLetterOrNumber(c) || c == U' ' || c == U'_' || c == U'-' || c == U'.' || c == U'+' ||
            c == U'@')
            continue;
        // Control characters are shown by their code, the others as they are.
        const QString shown = QChar::isPrint(c) ? QString::fromUcs4(&c, 1)
                                                : QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
        return t.remoteNameInvalidCharacter(shown);
    }
    return {};
}

QCoro::Task<bool> RemoteController::createRemote(QString name, ProviderItem provider, QString* errorBuffer) {
    if (const QString problem = remoteNameProblem(name); !problem.isEmpty()) {
        appLogDebug(QStringLiteral("Failed to create new remote: the name is refused"));
        if (errorBuffer)
            errorBuffer->append(problem);
        co_return false;
    }
    // rclone replaces an existing remote of the same name, losing its settings:
    // refuse instead.
    const std::optional<QStringList> existing = co_await API::fetchRemoteItems();
    if (existing && existing->contains(name)) {
        appLogDebug(QStringLiteral("Failed to create new remote: a remote named ") + name + QStringLiteral(" exists"));
        if (errorBuffer)
            errorBuffer->append(AppLocalizations::current().createAsAliasFailedAlreadyExists());
        co_return false;
    }
    const Parameters p = buildParameters(provider);
    nlohmann::ordered_json body;
    body["name"] = name.toStdString();
    body["type"] = provider.name.toStdString();
    body["parameters"] = p.values;
    body = withObscure(std::move(body), p);
    const API::HttpResponse r = co_await API::post(QStringLiteral("config/create"), API::Body(body), API::kNoTimeLimit);
    if (!r.answered()) {
        appLogDebug(QStringLiteral("Error during remote creation: ") + r.errorText);
        if (errorBuffer)
            errorBuffer->append(r.errorText);
        co_return false;
    }
    if (r.statusCode != 200) {
        appLogDebug(QStringLiteral("Failed to create new remote. Status Code: ") + QString::number(r.statusCode));
        appendReason(r, errorBuffer);
        co_return false;
    }
    co_await FetchRemoteList::instance().reload();  // also when a load is already under way
    co_return true;
}

QCoro::Task<bool> RemoteController::updateRemote(QString name, ProviderItem provider, QString* errorBuffer) {
    const Parameters p = buildParameters(provider);
    nlohmann::ordered_json body;
    body["name"] = name.toStdString();
    body["parameters"] = p.values;
    body = withObscure(std::move(body), p);

    nlohmann::ordered_json masked = body;
    for (const QString& key : p.passwordKeys)
        masked["parameters"][key.toStdString()] = "*****";
    appLogDebug(QStringLiteral("updateRemote body = ") + QString::fromStdString(masked.dump()));

    const API::HttpResponse r = co_await API::post(QStringLiteral("config/update"), API::Body(body), API::kNoTimeLimit);
    if (!r.answered()) {
        appLogDebug(QStringLiteral("Error during remote edit: ") + r.errorText);
        if (errorBuffer)
            errorBuffer->append(r.errorText);
        co_return false;
    }
    if (r.statusCode != 200) {
        appLogDebug(QStringLiteral("Failed to edit remote. Status Code: ") + QString::number(r.statusCode));
        appendReason(r, errorBuffer);
        co_return false;
    }
    appLogDebug(QStringLiteral("Remote edited successfully"));
    co_await FetchRemoteList::instance().reload();  // also when a load is already under way
    co_return true;
}

QCoro::Task<bool> RemoteController::deleteRemote(QString name) {
    const QJsonObject params{{QStringLiteral("name"), name}};
    const API::HttpResponse r = co_await API::post(QStringLiteral("config/delete"), params, API::kNoTimeLimit);
    if (!r.answered()) {
        appLogDebug(QStringLiteral("Error during remote delete: ") + r.errorText);
        co_return false;
    }
    if (r.statusCode != 200) {
        appLogDebug(QStringLiteral("Failed to delete remote. Status Code: ") + QString::number(r.statusCode));
        co_return false;
    }
    appLogDebug(QStringLiteral("Remote delete successfully"));
    co_await FetchRemoteList::instance().reload();  // also when a load is already under way
    co_return true;
}
