/*
 * Keeps the exclude rules in memory and converts them between stored JSON texts, the dialog's form
 * and the input of a comparison. loadFilters fills the state from the preferences,
 * buildFilterSettingsForm turns rules into trees, buildExcludeRules turns the edited form back
 * into rules, and compareExclusionsFrom reduces rules to filter lines and a byte limit. addFilter
 * changes memory only, so saveFilters must follow for the rule to be stored. An existRule counts
 * by being present, whatever its isChecked says.
 */
#include "controller/provider/filter_settings_notifier.h"

#include "l10n/app_localizations.h"
#include "util/log.h"
#include "util/preferences.h"

#include <QSet>
#include <nlohmann/json.hpp>

FilterSettingsNotifier::FilterSettingsNotifier(Preferences* prefs, QObject* parent) : QObject(parent), m_prefs(prefs) {
    loadFilters();
}

FilterSettingsNotifier& FilterSettingsNotifier::instance() {
    static auto* notifier = new FilterSettingsNotifier();
    return *notifier;
}

FilterSettingsNotifier& filterSettingsProvider() { return FilterSettingsNotifier::instance(); }

Preferences& FilterSettingsNotifier::prefs() const { return m_prefs ? *m_prefs : Preferences::instance(); }

void FilterSettingsNotifier::setState(QList<ExcludeRule> state) {
    m_state = std::move(state);
    emit changed();
}

QList<ExcludeRule> FilterSettingsNotifier::loadFilters() {
    QList<ExcludeRule> rules;
    for (const QString& text : prefs().getStringList(kPreferenceKey)) {
        QString error;
        std::optional<ExcludeRule> rule;
        // Malformed text makes parse throw, while JSON that is no valid rule makes fromJson return
        // nothing. Both reach the same early return, before the rules gathered so far can replace
        // the state.
        try {
            rule = ExcludeRule::fromJson(nlohmann::ordered_json::parse(text.toStdString()), &error);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        if (!rule) {
            appLogDebug(QStringLiteral("Stored compare filters not read: ") + error);
            return m_state;
        }
        rules.append(*rule);
    }
    setState(std::move(rules));
    return m_state;
}

void FilterSettingsNotifier::saveFilters() {
    QStringList texts;
    for (const ExcludeRule& rule : m_state)
        texts.append(QString::fromStdString(rule.toJson().dump()));
    prefs().setStringList(kPreferenceKey, texts);
}

void FilterSettingsNotifier::addFilter(const ExcludeRule& rule) {
    // Neither isChecked nor size is compared, so adding a known pattern with another tick keeps
    // the old entry.
    for (const ExcludeRule& r : m_state)
        if (r.type == rule.type && r.rule == rule.rule)
            return;
    QList<ExcludeRule> next = m_state;
    next.append(rule);
    setState(std::move(next));
}

void FilterSettingsNotifier::clearFilters() {
    setState({});
    prefs().remove(kPreferenceKey);
}

QList<ExcludeRule> FilterSettingsNotifier::extractCheckedFilters(const QList<FilterTreeNodePtr>& roots) {
    QList<ExcludeRule> out;
    // A std::function lets the lambda call itself by name. A checked parent is added along with
    // its checked children, whereas buildExcludeRules skips nodes that have children.
    std::function<void(const FilterTreeNodePtr&)> walk = [&](const FilterTreeNodePtr& node) {
        if (node->isChecked)
            out.append(ExcludeRule(ExcludeRuleType::existRule, node->name, false, 0));
        for (const FilterTreeNodePtr& child : node->children)
            walk(child);
    };
    for (const FilterTreeNodePtr& root : roots)
        walk(root);
    return out;
}

FilterSettingsForm buildFilterSettingsForm(const QList<ExcludeRule>& rules) {
    FilterSettingsForm form;
    for (const ExcludeRule& rule : rules) {
        if (rule.type != ExcludeRuleType::maxSize)
            continue;
        // A size of -1 leaves the size row off and blank. The break runs either way, so only the
        // first maxSize rule counts.
        if (rule.size != -1) {
            form.maxSizeEnabled = rule.isChecked;
            form.maxSizeText = QString::number(rule.size);
        }
        break;
    }
    QSet<QString> checked;
    for (const ExcludeRule& rule : rules)
        if (rule.type == ExcludeRuleType::existRule)
            checked.insert(rule.rule);
    for (const FilterTreeNodePtr& group : defaultFilters()) {
        auto node = FilterTreeNode::create(group->name);
        for (const FilterTreeNodePtr& leaf : group->children)
            node->children.append(FilterTreeNode::create(leaf->name, checked.contains(leaf->name)));
        form.roots.append(node);
    }
    form.others = FilterTreeNode::create(QStringLiteral("Others"));
    form.roots.append(form.others);
    QStringList customOrder;
    QSet<QString> customChecked;
    for (const ExcludeRule& rule : rules) {
        if (rule.type != ExcludeRuleType::customRule)
            continue;
        // Repeated patterns become one node at their first position, ticked if any copy is: "a"
        // off, "b" on, "a" on gives "a" ticked, then "b" ticked.
        if (!customOrder.contains(rule.rule))
            customOrder.append(rule.rule);
        if (rule.isChecked)
            customChecked.insert(rule.rule);
    }
    for (const QString& name : customOrder)
        form.others->children.append(FilterTreeNode::create(name, customChecked.contains(name), true));
    updateIndeterminateState(form.roots);
    return form;
}

std::optional<QList<ExcludeRule>> buildExcludeRules(const FilterSettingsForm& form, QString* error) {
    std::optional<qint64> megabytes;
    // Blank text means no size rule at all, even with maxSizeEnabled set. The largest value
    // accepted is 8796093022207; one more, times 1048576, would be 2^63 and overflow qint64.
    if (!form.maxSizeText.isEmpty()) {
        bool ok = false;
        const qint64 value = form.maxSizeText.toLongLong(&ok);
        if (!ok || value < 0 || value > kMaxFilterMegabytes) {
            if (error)
                *error = AppLocalizations::current().sizeLimitTooLarge(kMaxFilterMegabytes);
            return std::nullopt;
        }
        megabytes = value;
    }
    QList<ExcludeRule> out;
    const auto add = [&out](const ExcludeRule& rule) {
        for (const ExcludeRule& r : out)
            if (r.type == rule.type && r.rule == rule.rule)
                return;
        out.append(rule);
    };
    if (form.others)
        for (const FilterTreeNodePtr& child : form.others->children)
            add(ExcludeRule(ExcludeRuleType::customRule, child->name, child->isChecked, 0));
    QStringList checkedNames;
    // A node with children is a heading, not a pattern, so its own tick adds nothing; its checked
    // leaves are added by themselves.
    for (const FilterTreeNodePtr& node : breadthFirst(form.roots)) {
        // A checked "Others" group without patterns names no pattern.
        if (node == form.others || !node->isChecked || !node->children.isEmpty())
            continue;
        checkedNames.append(node->name);
        add(ExcludeRule(ExcludeRuleType::existRule, node->name, false, 0));
    }
    appLogDebug(QStringLiteral("checkedRules: [%1]").arg(checkedNames.join(QStringLiteral(", "))));
    // A switched-off limit is still saved with its number, so the dialog can show it again
    // unticked.
    if (megabytes)
        add(ExcludeRule(ExcludeRuleType::maxSize, QStringLiteral("maxSize"), form.maxSizeEnabled, *megabytes));
    return out;
}

CompareExclusions compareExclusionsFrom(const QList<ExcludeRule>& rules) {
    CompareExclusions out;
    for (const ExcludeRule& rule : rules) {
        const bool pattern = rule.type == ExcludeRuleType::existRule ||
                             (rule.type == ExcludeRuleType::customRule && rule.isChecked);
        if (!pattern)
            continue;
        const QString text = QStringLiteral("-") + rule.rule;
        // Duplicates are judged per type elsewhere, so one pattern can be stored as both an
        // existRule and a customRule; its text is compared again here.
        if (!out.ruleTexts.contains(text))
            out.ruleTexts.append(text);
    }
    for (const ExcludeRule& rule : rules) {
        if (rule.type == ExcludeRuleType::maxSize && rule.isChecked) {
            // The first checked size rule decides: if its value is out of range, no limit is set
            // and no later rule is tried. A size of 10 gives 10485760 bytes.
            if (rule.size >= 0 && rule.size <= kMaxFilterMegabytes)
                out.sizeLimit = rule.size * 1048576;
            break;
        }
    }
    return out;
}
