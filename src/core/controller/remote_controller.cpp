#include "controller/remote_controller.h"

#include "controller/api/api.h"
#include "controller/api/api_remotes.h"
#include "controller/connection_controller.h"
#include "controller/fetch_remote_list.h"
#include "l10n/app_localizations.h"
#include "util/log.h"
#include "util/preferences.h"

#include <QJsonArray>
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

// rclone's refusal in a few words: the status and its "error" text (or the
// start of the body when it has none).
QString refusalText(const API::HttpResponse& r) {
    QString reason;
    if (const auto json = r.json())
        reason = json->value(QLatin1String("error")).toString();
    if (reason.isEmpty())
        reason = QString::fromUtf8(r.body).trimmed().left(300);
    const QString status = QStringLiteral("status ") + QString::number(r.statusCode);
    return reason.isEmpty() ? status : status + QStringLiteral(": ") + reason;
}

// The configuration file the selected server reads, when that can be known:
// rclone's own answer ("config/paths", which rclone 1.60 lacks), else, for the
// embedded rclone, the file it was started with ("" for rclone's default).
// No path and no error for another server that cannot tell (it lacks
// "config/paths"); no path and why for an answer that failed or does not read.
struct ConfigPath {
    std::optional<QString> path;
    QString error;
};
QCoro::Task<ConfigPath> serverConfigPath() {
    const API::HttpResponse r = co_await API::post(QStringLiteral("config/paths"), API::Body());
    if (!r.answered())
        co_return ConfigPath{std::nullopt, QStringLiteral("config/paths: ") + r.errorText};
    if (r.statusCode == 200) {
        const auto answer = r.json();
        const QJsonValue config = answer ? answer->value(QLatin1String("config")) : QJsonValue();
        if (config.isString())
            co_return ConfigPath{config.toString(), QString()};
        co_return ConfigPath{std::nullopt, QStringLiteral("config/paths: the answer names no configuration file")};
    }
    if (r.statusCode == 404) {
        const ConnectionInfoPtr c = ConnectionController::instance().selectedConnection();
        if (c && c->isInternal)
            co_return ConfigPath{
                Preferences::instance().getString(QStringLiteral("vemto.rcloneConfigLocation")).trimmed(), QString()};
        co_return ConfigPath{};
    }
    co_return ConfigPath{std::nullopt, QStringLiteral("config/paths: ") + refusalText(r)};
}

// The remote as rclone's configuration file holds it, read by a fresh rclone
// ("config dump" through "core/command": the server itself answers from
// memory): an empty object when the file has no such remote. No remote and no
// error when the file is not known (another server that cannot tell); no
// remote and why when the file could not be read (an encrypted file, an
// rclone that refuses the command, an answer that does not read).
struct RemoteInFile {
    std::optional<QJsonObject> remote;
    QString error;
};
QCoro::Task<RemoteInFile> remoteInFile(QString name) {
    const ConfigPath path = co_await serverConfigPath();
    if (!path.path) {
        if (path.error.isEmpty())
            appLogDebug(QStringLiteral("The remote's configuration file is not known: it is not read back"));
        co_return RemoteInFile{std::nullopt, path.error};
    }
    QJsonArray args{QStringLiteral("dump")};
    if (!path.path->isEmpty())
        args.append(QStringLiteral("--config=") + *path.path);
    const QJsonObject body{{QStringLiteral("command"), QStringLiteral("config")},
                           {QStringLiteral("arg"), args},
                           {QStringLiteral("returnType"), QStringLiteral("COMBINED_OUTPUT")}};
    const API::HttpResponse r = co_await API::post(QStringLiteral("core/command"), API::Body(body));
    if (!r.answered())
        co_return RemoteInFile{std::nullopt, QStringLiteral("rclone config dump: ") + r.errorText};
    if (r.statusCode != 200)
        co_return RemoteInFile{std::nullopt, QStringLiteral("rclone config dump: ") + refusalText(r)};
    const auto answer = r.json();
    if (!answer)
        co_return RemoteInFile{std::nullopt, QStringLiteral("rclone config dump: the answer is not rclone's")};
    const QString output = answer->value(QLatin1String("result")).toString();
    if (answer->value(QLatin1String("error")).toBool(true)) {
        const QString why = output.trimmed().left(300);
        co_return RemoteInFile{std::nullopt, QStringLiteral("rclone config dump: ") +
                                                 (why.isEmpty() ? QStringLiteral("failed") : why)};
    }
    const QJsonDocument dump = QJsonDocument::fromJson(output.toUtf8());
    if (!dump.isObject())
        co_return RemoteInFile{std::nullopt, QStringLiteral("rclone config dump: the output is not a JSON object")};
    co_return RemoteInFile{dump.object().value(name).toObject(), QString()};
}

// How the read back of a remote just saved came out, in the user's words:
// why it is not held as saved (`notSaved`), or why that could not be checked
// (`notChecked`: the read back itself failed); both empty when it is held as
// saved, or when there is nothing to check it with.
struct SaveCheck {
    QString notSaved;
    QString notChecked;
};

// rclone answers a create or an update with success even when it could not
// write its configuration file: it logs "Failed to save config" and keeps the
// remote in memory until it restarts. So the remote is read back from rclone
// ("config/get") and from the file, and the settings sent (and the type) must
// be in the file as rclone holds them.
QCoro::Task<SaveCheck> checkSaved(QString name, QStringList keys) {
    const AppLocalizations& t = AppLocalizations::current();
    const auto notChecked = [&t, &name](const QString& why) {
        appLogError(QStringLiteral("Whether rclone saved the remote %1 could not be checked: %2").arg(name, why));
        return SaveCheck{QString(), t.remoteSaveNotChecked(name, why)};
    };
    const API::ObjectResult answer = co_await API::fetchRemoteDetails(name);
    if (!answer.ok())
        co_return notChecked(QStringLiteral("config/get: ") + answer.error);
    const QJsonObject& held = *answer.value;
    if (!held.contains(QLatin1String("type")))
        co_return SaveCheck{t.remoteNotSaved(name), QString()};
    const RemoteInFile inFile = co_await remoteInFile(name);
    if (!inFile.remote) {
        if (!inFile.error.isEmpty())
            co_return notChecked(inFile.error);
        co_return SaveCheck{};
    }
    if (inFile.remote->isEmpty()) {
        appLogError(QStringLiteral("rclone did not save the remote %1 in its configuration file").arg(name));
        co_return SaveCheck{t.remoteNotSaved(name), QString()};
    }
    keys.prepend(QStringLiteral("type"));
    for (const QString& key : keys) {
        if (inFile.remote->value(key).toString() != held.value(key).toString()) {
            appLogError(QStringLiteral("rclone did not save \"%1\" of the remote %2 in its configuration file").arg(key, name));
            co_return SaveCheck{t.remoteChangesNotSaved(name, key), QString()};
        }
    }
    co_return SaveCheck{};
}

QStringList sentKeys(const RemoteController::Parameters& p) {
    QStringList keys;
    for (auto it = p.values.begin(); it != p.values.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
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

QString RemoteController::remoteNameProblem(const QString& name, const std::optional<API::ServerVersion>& server) {
    if (const QString problem = remoteNameProblem(name); !problem.isEmpty() || !server || server->atLeast(1, 61))
        return problem;
    // rclone 1.60 and older: [0-9A-Za-z_.-] and spaces only.
    for (qsizetype i = 0; i < name.size(); ++i) {
        const ushort u = name[i].unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-' ||
            u == '.' || u == ' ')
            continue;
        const QString shown = name.mid(i, name[i].isHighSurrogate() ? 2 : 1);
        return AppLocalizations::current().remoteNameInvalidCharacterForVersion(shown, server->text);
    }
    return {};
}

QString RemoteController::remoteNameRule(const std::optional<API::ServerVersion>& server) {
    const AppLocalizations& t = AppLocalizations::current();
    if (server && !server->atLeast(1, 61))
        return t.newRemoteNameMsgForVersion(server->text);
    return t.newRemoteNameMsg().trimmed();
}

QCoro::Task<bool> RemoteController::createRemote(QString name, ProviderItem provider, QString* errorBuffer,
                                                 QString* notice) {
    if (const QString problem = remoteNameProblem(name); !problem.isEmpty()) {
        appLogDebug(QStringLiteral("Failed to create new remote: the name is refused"));
        if (errorBuffer)
            errorBuffer->append(problem);
        co_return false;
    }
    // A name the connected rclone refuses by its own (older) rule is refused here, with the reason.
    const std::optional<API::ServerVersion> server = co_await API::serverVersion();
    if (const QString problem = remoteNameProblem(name, server); !problem.isEmpty()) {
        appLogDebug(QStringLiteral("Failed to create new remote: this rclone refuses the name"));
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
    const SaveCheck check = co_await checkSaved(name, sentKeys(p));
    co_await FetchRemoteList::instance().reload();  // also when a load is already under way
    if (!check.notSaved.isEmpty()) {
        if (errorBuffer)
            errorBuffer->append(check.notSaved);
        co_return false;
    }
    if (notice)
        *notice = check.notChecked;
    co_return true;
}

QCoro::Task<bool> RemoteController::updateRemote(QString name, ProviderItem provider, QString* errorBuffer,
                                                 QString* notice) {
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
    const SaveCheck check = co_await checkSaved(name, sentKeys(p));
    co_await FetchRemoteList::instance().reload();  // also when a load is already under way
    if (!check.notSaved.isEmpty()) {
        if (errorBuffer)
            errorBuffer->append(check.notSaved);
        co_return false;
    }
    if (notice)
        *notice = check.notChecked;
    appLogDebug(QStringLiteral("Remote edited successfully"));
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
