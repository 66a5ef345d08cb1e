/*
 * Turns rclone's JSON description of a backend into a ProviderItem with its options and their
 * examples, and answers questions about them for a chosen provider value. Reading goes top down,
 * from provider to option to example. The first bad value rejects the whole provider, and its
 * message gains a prefix on the way up. Once all options are read, ProviderItem::fromJson adjusts
 * some of them by name, so the result can differ from the JSON. The queries at the end share one
 * filter rule, shouldShowOption.
 */
#include "model/provider_item.h"

#include <QJsonArray>
#include <QStringList>

namespace {

// Returns false so that a reader can store its message and fail in one return statement. A null
// `error` drops the message.
bool refuse(QString* error, const QString& message) {
    if (error)
        *error = message;
    return false;
}

bool present(const QJsonObject& json, const QString& key) {
    return json.contains(key) && !json.value(key).isNull() && !json.value(key).isUndefined();
}

bool requiredText(const QJsonObject& json, const QString& key, QString* out, QString* error) {
    // A missing key gives an Undefined value, which fails the type test just as a wrong type does,
    // so both report the same message and leave `out` untouched.
    const QJsonValue v = json.value(key);
    if (!v.isString())
        return refuse(error, QStringLiteral("\"%1\" must be text").arg(key));
    *out = v.toString();
    return true;
}

bool requiredBool(const QJsonObject& json, const QString& key, bool* out, QString* error) {
    const QJsonValue v = json.value(key);
    if (!v.isBool())
        return refuse(error, QStringLiteral("\"%1\" must be a boolean").arg(key));
    *out = v.toBool();
    return true;
}

// Optional text: absent/null leaves `out` unset.
bool optionalText(const QJsonObject& json, const QString& key, std::optional<QString>* out, QString* error) {
    // Absence is settled before the type test; otherwise a null value would be refused as "must be
    // text".
    if (!present(json, key))
        return true;
    const QJsonValue v = json.value(key);
    if (!v.isString())
        return refuse(error, QStringLiteral("\"%1\" must be text").arg(key));
    *out = v.toString();
    return true;
}

QString joinLines(QString text) {
    // The pair must go first: "a\r\nb" becomes "a b" here, while replacing the single characters
    // first would leave two blanks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

} // namespace

std::optional<Example> Example::fromJson(const QJsonObject& json, QString* error) {
    Example e;
    // The || chain stops at the first failure, so `error` describes the first bad key.
    if (!requiredText(json, QStringLiteral("Value"), &e.value, error) ||
        !requiredText(json, QStringLiteral("Help"), &e.help, error) ||
        !optionalText(json, QStringLiteral("Provider"), &e.provider, error))
        return std::nullopt;
    return e;
}

std::optional<Option> Option::fromJson(const QJsonObject& json, QString* error) {
    Option o;
    // Read before the other keys because their error messages quote the name. A failure here
    // therefore carries no "Option ..." prefix.
    if (!requiredText(json, QStringLiteral("Name"), &o.name, error))
        return std::nullopt;
    QString help;
    if (!requiredText(json, QStringLiteral("Help"), &help, error) ||
        !requiredText(json, QStringLiteral("Type"), &o.type, error) ||
        !requiredBool(json, QStringLiteral("Required"), &o.required, error) ||
        !requiredBool(json, QStringLiteral("IsPassword"), &o.isPassword, error) ||
        !requiredBool(json, QStringLiteral("Advanced"), &o.advanced, error)) {
        // The failed reader has already filled `error`, so its message can be wrapped. The
        // two-argument arg() fills both places in one pass, so a "%2" inside the option name is
        // not taken for a placeholder.
        if (error)
            *error = QStringLiteral("Option %1: %2").arg(o.name, *error);
        return std::nullopt;
    }
    o.help = joinLines(help);
    std::optional<QString> fieldName, defaultStr;
    if (!optionalText(json, QStringLiteral("FieldName"), &fieldName, error) ||
        !optionalText(json, QStringLiteral("Groups"), &o.groups, error) ||
        !optionalText(json, QStringLiteral("Provider"), &o.provider, error) ||
        !optionalText(json, QStringLiteral("DefaultStr"), &defaultStr, error)) {
        if (error)
            *error = QStringLiteral("Option %1: %2").arg(o.name, *error);
        return std::nullopt;
    }
    // An absent field name or default becomes an empty text, whereas `groups` and `provider` stay
    // unset.
    o.fieldName = fieldName.value_or(QString());
    o.defaultStr = defaultStr.value_or(QString());
    // Without "Examples" the option still gets a list, an empty one, so `examples` is set on every
    // option read here.
    QList<Example> examples;
    if (present(json, QStringLiteral("Examples"))) {
        const QJsonValue v = json.value(QStringLiteral("Examples"));
        if (!v.isArray()) {
            refuse(error, QStringLiteral("Option %1: \"Examples\" must be a list").arg(o.name));
            return std::nullopt;
        }
        for (const QJsonValue& e : v.toArray()) {
            QString exampleError;
            const auto example = e.isObject() ? Example::fromJson(e.toObject(), &exampleError) : std::nullopt;
            if (!example) {
                // One bad example rejects the option, and with it the whole provider.
                refuse(error, QStringLiteral("Option %1: bad example %2").arg(o.name, exampleError));
                return std::nullopt;
            }
            examples.append(*example);
        }
    }
    o.examples = examples;
    o.text = o.defaultStr;
    o.changed = false;
    return o;
}

// `changed` is carried over as it is; only the text goes back to the default.
Option Option::copy(const Option& source) {
    Option o = source;  // value copy of every field, examples included
    o.text = source.defaultStr;
    return o;
}

std::optional<ProviderItem> ProviderItem::fromJson(const QJsonObject& json, QString* error) {
    ProviderItem item;
    if (!requiredText(json, QStringLiteral("Name"), &item.name, error) ||
        !requiredText(json, QStringLiteral("Description"), &item.description, error))
        return std::nullopt;
    std::optional<QString> prefix;
    if (!optionalText(json, QStringLiteral("Prefix"), &prefix, error))
        return std::nullopt;
    item.prefix = prefix.value_or(QString());

    // A provider without "Options" is accepted and starts with an empty list.
    if (present(json, QStringLiteral("Options"))) {
        const QJsonValue v = json.value(QStringLiteral("Options"));
        if (!v.isArray()) {
            refuse(error, QStringLiteral("Provider %1: \"Options\" must be a list").arg(item.name));
            return std::nullopt;
        }
        for (const QJsonValue& o : v.toArray()) {
            QString optionError;
            auto option = o.isObject() ? Option::fromJson(o.toObject(), &optionError) : std::nullopt;
            if (!option) {
                // `optionError` is empty only when the entry was no object, since Option::fromJson
                // sets a message on each failure. A nested failure reads like: Provider s3: Option
                // region: "Help" must be text.
                refuse(error, QStringLiteral("Provider %1: %2").arg(item.name,
                                                                   optionError.isEmpty() ? QStringLiteral("option is not an object") : optionError));
                return std::nullopt;
            }
            item.options.append(*option);
        }
    }

    if (item.name == QLatin1String("s3")) {
        // The choice of the S3 provider is a required field.
        for (Option& o : item.options) {
            if (o.name == QLatin1String("provider")) {
                // From here on missingRequiredOptions reports this option while its text is empty.
                o.required = true;
                o.changed = false;
                o.text = o.defaultStr;
            }
        }
    } else if (item.name == QLatin1String("dropbox")) {
        // Fields not set here keep their defaults: not required, not a password, not changed, and
        // no provider filter, so it applies to every provider value. It is placed after rclone's
        // own options.
        Option business;
        business.name = QStringLiteral("dropbox_business");
        business.fieldName = QStringLiteral("dropbox_business");
        business.help = QStringLiteral("Set to true if you are using Dropbox Business.");
        business.examples = QList<Example>();
        business.advanced = true;
        business.type = QStringLiteral("bool");
        business.defaultStr = QStringLiteral("false");
        business.text = business.defaultStr;
        item.options.append(business);
    }

    // Runs for every backend, after the additions above. The reference lets each assignment
    // replace the list element in place.
    for (Option& o : item.options) {
        if (o.name == QLatin1String("client_id") || o.name == QLatin1String("client_secret")) {
            o = Option::copy(o);
            o.advanced = true;
        } else if (o.name == QLatin1String("no_check_bucket")) {
            // Always shown and sent as "true" unless the user changes it. The
            // form text keeps rclone's default until the next copy.
            const QString text = o.text;
            o = Option::copy(o);
            // With a default of "false", the text stays "false" while defaultStr becomes "true". A
            // later ProviderItem::copy then gives the text "true", with `changed` still set.
            o.text = text;
            o.advanced = false;
            o.defaultStr = QStringLiteral("true");
            o.changed = true;
        }
    }
    return item;
}

// Gives a fresh form: entered texts in `source` are not taken over, and `source` itself stays as
// it is.
ProviderItem ProviderItem::copy(const ProviderItem& source) {
    ProviderItem item;
    item.name = source.name;
    item.description = source.description;
    item.prefix = source.prefix;
    for (const Option& o : source.options)
        item.options.append(Option::copy(o));
    return item;
}

// The pointer refers into `options`, so appending to or replacing that list makes it invalid.
// Looping over the non-const list first detaches it from shared copies, so a write through the
// pointer changes this item alone.
Option* ProviderItem::option(const QString& optionName) {
    for (Option& o : options)
        if (o.name == optionName)
            return &o;
    return nullptr;
}

const Option* ProviderItem::option(const QString& optionName) const {
    for (const Option& o : options)
        if (o.name == optionName)
            return &o;
    return nullptr;
}

// A "!" counts only at the very start and then negates the whole list; before a later entry it is
// part of that entry's name.
bool shouldShowOption(const std::optional<QString>& providerFilter, const QString& providerValue) {
    if (!providerFilter || providerFilter->isEmpty())
        return true;
    QStringList entries = providerFilter->split(QLatin1Char(','));
    const bool negated = providerFilter->startsWith(QLatin1Char('!'));
    if (negated)
        entries.first().remove(0, 1);
    // For "!A,B" the entries become "A" and "B". Value "A" is contained, true != true, so it is
    // hidden; value "C" is not, false != true, so it is shown.
    return entries.contains(providerValue) != negated;
}

QList<Example> examplesForProvider(const Option& option, const QString& providerValue) {
    QList<Example> out;
    for (const Example& e : option.examples.value_or(QList<Example>()))
        if (shouldShowOption(e.provider, providerValue))
            out.append(e);
    return out;
}

// The result points into `provider.options`, so `provider` must outlive it and its list must not
// change meanwhile. A text of blanks counts as filled, and an option hidden for this provider
// value is not reported.
QList<const Option*> missingRequiredOptions(const ProviderItem& provider, const QString& providerValue) {
    QList<const Option*> missing;
    for (const Option& o : provider.options)
        if (o.required && o.text.isEmpty() && shouldShowOption(o.provider, providerValue))
            missing.append(&o);
    return missing;
}
