#pragma once
// Creates, changes and deletes remotes in the selected server's rclone
// configuration ("config/create", "config/update", "config/delete"). After a
// success the remote list is reloaded before the call returns.

#include "controller/api/api.h"
#include "model/provider_item.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

class RemoteController {
public:
    static RemoteController& instance();

    // The values sent for a backend the user filled in: only changed options
    // that apply to the selected provider (see buildParameters).
    struct Parameters {
        nlohmann::ordered_json values = nlohmann::ordered_json::object();
        QStringList passwordKeys;  // keys whose option is a password
    };
    // The selected provider: the text of the first option named "provider", or "".
    static QString selectedProvider(const ProviderItem& provider);
    static Parameters buildParameters(const ProviderItem& provider);

    // Why rclone would refuse or change a new remote's name, in the interface's
    // language, or "" for a name it keeps as typed: letters, numbers, "_", "-",
    // ".", "+", "@" and spaces, not starting with "-", not starting or ending
    // with a space (rclone would drop those spaces when it reads its file back,
    // and the remote shown would no longer exist). An empty name is "" too: the
    // wizard reports it as a required field.
    static QString remoteNameProblem(const QString& name);
    // The same by the rule of the rclone that will store the name. rclone 1.60
    // and older take only the ASCII letters and digits, "_", "-", "." and spaces
    // (no "+", "@" or other letters): a name with one of those is refused with
    // a reason that names the version. An unknown version is held to the
    // newer rule above.
    static QString remoteNameProblem(const QString& name, const std::optional<API::ServerVersion>& server);
    // The rule remoteNameProblem holds a name to, in words, for the server's
    // version (the newer rule while the version is unknown).
    static QString remoteNameRule(const std::optional<API::ServerVersion>& server);

    // True when rclone answered 200 and holds the remote as saved: rclone says
    // success even when it could not write its configuration file, so the
    // remote is read back from rclone and from the file (when the file's path
    // is known and it can be read), and a remote missing there, or a setting
    // sent that the file does not hold as rclone does, is a failure (the
    // remote then lasts only until rclone restarts). On failure rclone's
    // reason ("error" of its answer), the transport error or what was not
    // saved is appended to *errorBuffer when one is given;
    // the buffer must outlive the call. When rclone took the remote but the
    // read back itself failed (rclone or the file could not be read), that is
    // no failure of the save: true, and *notice (when given) says, in the
    // user's words with the reason, that whether rclone saved the remote could
    // not be checked; it is set to "" after a save that was checked or had
    // nothing to be checked with, and left as it is on failure. Password
    // options are sent with "opt": {"obscure": true}, so rclone stores them
    // obscured whatever they look like.
    QCoro::Task<bool> createRemote(QString name, ProviderItem provider, QString* errorBuffer = nullptr,
                                   QString* notice = nullptr);
    QCoro::Task<bool> updateRemote(QString name, ProviderItem provider, QString* errorBuffer,
                                   QString* notice = nullptr);
    QCoro::Task<bool> deleteRemote(QString name);
};
