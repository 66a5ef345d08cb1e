#pragma once
// One storage backend of rclone's provider list ("config/providers") with its
// configuration options, as the remote wizard offers them.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One example value of an option.
struct Example {
    QString value;
    QString help;
    // rclone's "Provider": a provider filter like an option's ("A,B", "!A,B";
    // unset or empty: every provider). rclone 1.60 tags 34 S3 examples; 1.75 puts
    // every S3 provider's examples into one option and tags them all.
    std::optional<QString> provider;

    // "Value" and "Help" must both be text, "Provider" text when present;
    // otherwise `error` is set and nothing is returned.
    static std::optional<Example> fromJson(const QJsonObject& json, QString* error = nullptr);
    friend bool operator==(const Example&, const Example&) = default;
};

// One configuration option of a backend. `text` is the form field's value (it
// starts as `defaultStr`); `changed` marks an option whose value is to be sent.
struct Option {
    QString name;
    QString fieldName;
    QString help;                        // line breaks replaced by blanks
    std::optional<QString> groups;
    std::optional<QString> provider;     // provider filter: "A,B" or "!A,B"; unset/empty = all
    std::optional<QList<Example>> examples;
    bool required = false;
    bool isPassword = false;
    bool advanced = false;
    QString defaultStr;
    QString type;
    QString text;
    bool changed = false;

    // Strict reading: "Name", "Help", "Type" (text) and "Required", "IsPassword",
    // "Advanced" (bool) must be present; other known keys must hold text (a list
    // for "Examples") when present. A null value counts as absent.
    static std::optional<Option> fromJson(const QJsonObject& json, QString* error = nullptr);
    // A new option with every field of `source`, but `text` reset to `defaultStr`.
    static Option copy(const Option& source);
};

struct ProviderItem {
    QString name;          // backend type, e.g. "s3"
    QString description;
    QString prefix;
    QList<Option> options;

    // Reads rclone's description and applies the program's adjustments (the S3
    // provider becomes required, Dropbox gains "dropbox_business", client id and
    // secret become advanced, "no_check_bucket" becomes a basic option sent as "true").
    static std::optional<ProviderItem> fromJson(const QJsonObject& json, QString* error = nullptr);
    // A new item whose options are `Option::copy` of the source's, in order.
    static ProviderItem copy(const ProviderItem& source);

    // The first option of that name, or null.
    Option* option(const QString& optionName);
    const Option* option(const QString& optionName) const;
};

// Whether something with the provider filter `providerFilter` (an option, an
// example value) applies to the provider value `providerValue` (the chosen S3
// provider, for instance). No filter or an empty one applies to every value;
// "A,B" applies to A and B only; "!A,B" to every value but A and B. Entries are
// compared exactly (case counts, nothing trimmed), so an empty value never
// matches a positive filter.
bool shouldShowOption(const std::optional<QString>& providerFilter, const QString& providerValue);

// The example values of `option` offered for the provider value, in order: those
// whose own provider filter applies (the same rule as for options). Every list
// of example values (the wizard's examples sheet) goes through here.
QList<Example> examplesForProvider(const Option& option, const QString& providerValue);

// The required options of `provider` (advanced ones included) that apply to the
// provider value and have an empty text, in the provider's order.
QList<const Option*> missingRequiredOptions(const ProviderItem& provider, const QString& providerValue);
