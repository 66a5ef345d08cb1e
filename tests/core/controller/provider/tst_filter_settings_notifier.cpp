// The compare window's stored filter settings and the steps of the filter
// dialog: what is shown for a stored list, what OK saves, what a comparison uses.
#include "controller/provider/filter_settings_notifier.h"
#include "support/temp_prefs.h"

#include <QTest>

namespace {
// Names the checked leaves in breadth-first order. The Others group is skipped by identity,
// because without children it would pass for a leaf and its title would be listed as a pattern.
QStringList checkedLeaves(const FilterSettingsForm& form) {
    QStringList out;
    for (const FilterTreeNodePtr& n : breadthFirst(form.roots))
        if (n->children.isEmpty() && n->isChecked && n != form.others)
            out << n->name;
    return out;
}
// Searches the top level only and returns a null pointer for an unknown name. The callers
// dereference the result directly, so they must pass the name of an existing root.
FilterTreeNodePtr group(const FilterSettingsForm& form, const QString& name) {
    for (const FilterTreeNodePtr& n : form.roots)
        if (n->name == name)
            return n;
    return {};
}
} // namespace

// Cases about storage build their own TempPrefs with a notifier on it; the others hand rule lists
// straight to the form and comparison functions. The cases share no members, so their order does
// not matter.
class TestFilterSettingsNotifier : public QObject {
    Q_OBJECT

private slots:
    void firstUseChecksNothingAndResetChecksTheCloudDocuments() {
        TempPrefs p;
        FilterSettingsNotifier n(&p.prefs());
        const FilterSettingsForm form = buildFilterSettingsForm(n.loadFilters());
        QVERIFY(checkedLeaves(form).isEmpty());
        QVERIFY(!form.maxSizeEnabled);
        QVERIFY(form.maxSizeText.isEmpty());
        QCOMPARE(form.roots.last(), form.others);
        // Others counts as a root too: six groups and Others after them.
        QCOMPARE(form.roots.size(), 7);

        const FilterSettingsForm reset =
            buildFilterSettingsForm(FilterSettingsNotifier::extractCheckedFilters(defaultFilters()));
        QVERIFY(group(reset, "Google Docs")->isChecked);
        QVERIFY(group(reset, "Box Docs")->isChecked);
        QVERIFY(!group(reset, "Music")->isChecked);
        // Counts leaves across the groups; a checked group that has children adds nothing itself.
        QCOMPARE(checkedLeaves(reset).size(), 10);
    }

    void sizeRowRoundTrips_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("storesRule");
        QTest::addColumn<bool>("reopenedEnabled");
        QTest::newRow("on, empty field") << true << "" << false << false;
        // The number is stored although the switch is off, so reopening shows 100 again with the
        // limit still off. In the row above, an empty field stores no rule, and the switch comes
        // back off.
        QTest::newRow("off with 100") << false << "100" << true << false;
        QTest::newRow("on with 5") << true << "5" << true << true;
    }
    void sizeRowRoundTrips() {
        QFETCH(bool, enabled);
        QFETCH(QString, text);
        QFETCH(bool, storesRule);
        QFETCH(bool, reopenedEnabled);
        TempPrefs p;
        FilterSettingsNotifier n(&p.prefs());
        FilterSettingsForm form = buildFilterSettingsForm(n.loadFilters());
        form.maxSizeEnabled = enabled;
        form.maxSizeText = text;
        const auto rules = buildExcludeRules(form);
        QVERIFY(rules);
        // The same order as OK: empty the list, add each rule of the form, then save. Without the
        // clearing, rules from an earlier list would stay beside the new ones.
        n.clearFilters();
        for (const ExcludeRule& r : *rules)
            n.addFilter(r);
        n.saveFilters();
        // A second notifier on the same preferences reads the list as it is constructed, so what
        // follows checks the stored form and not the first notifier's memory.
        FilterSettingsNotifier again(&p.prefs());
        bool found = false;
        for (const ExcludeRule& r : again.state())
            found |= r.type == ExcludeRuleType::maxSize;
        QCOMPARE(found, storesRule);
        const FilterSettingsForm reopened = buildFilterSettingsForm(again.state());
        QCOMPARE(reopened.maxSizeEnabled, reopenedEnabled);
        QCOMPARE(reopened.maxSizeText, storesRule ? text : QString());
    }

    void aTooLargeSizeIsRefused() {
        FilterSettingsForm form = buildFilterSettingsForm({});
        // The bound is inclusive: the maximum itself gives rules, one megabyte more gives none and
        // fills the error text.
        form.maxSizeText = QString::number(kMaxFilterMegabytes);
        QVERIFY(buildExcludeRules(form));
        form.maxSizeText = QString::number(kMaxFilterMegabytes + 1);
        QString error;
        QVERIFY(!buildExcludeRules(form, &error));
        QVERIFY(!error.isEmpty());
        // Eighty nines overflow a 64-bit integer, so this covers a number that cannot be parsed,
        // which must be refused like one that is merely too large.
        form.maxSizeText = QString(80, QLatin1Char('9'));
        QVERIFY(!buildExcludeRules(form));
    }

    void customPatternsAndOthers() {
        FilterSettingsForm form = buildFilterSettingsForm({});
        form.others->children << FilterTreeNode::create("*.bak", true, true)
                              << FilterTreeNode::create("tmp/", false, true);
        updateIndeterminateState(form.roots);
        const auto rules = *buildExcludeRules(form);
        // The checked pattern twice (custom and checked), the unchecked one once.
        QCOMPARE(rules.size(), 3);
        QCOMPARE(rules[0], ExcludeRule(ExcludeRuleType::customRule, "*.bak", true, 0));
        QCOMPARE(rules[1], ExcludeRule(ExcludeRuleType::customRule, "tmp/", false, 0));
        // An existRule marks its pattern as checked by being in the list at all; its own flag
        // stays false. The customRule entries do carry the check state, which is how the unchecked
        // "tmp/" survives reopening.
        QCOMPARE(rules[2], ExcludeRule(ExcludeRuleType::existRule, "*.bak", false, 0));
        // ...and a comparison uses it once.
        QCOMPARE(compareExclusionsFrom(rules).ruleTexts, QStringList{"-*.bak"});
        // Reopened: both patterns under Others, the first checked.
        const FilterSettingsForm reopened = buildFilterSettingsForm(rules);
        QCOMPARE(reopened.others->childNames(), (QStringList{"*.bak", "tmp/"}));
        QVERIFY(reopened.others->children[0]->isChecked);
    }

    // With no children the group is itself a checked leaf, and a plain walk over the leaves would
    // save its title as an exclusion pattern.
    void aCheckedEmptyOthersGroupNamesNoPattern() {
        FilterSettingsForm form = buildFilterSettingsForm({});
        form.others->isChecked = true;
        const auto rules = *buildExcludeRules(form);
        for (const ExcludeRule& r : rules)
            QVERIFY2(r.rule != "Others", qPrintable(r.toString()));
    }

    void aBadStoredEntryKeepsTheState() {
        TempPrefs p;
        p.prefs().setStringList(FilterSettingsNotifier::kPreferenceKey,
                                {R"({"type":"existRule","rule":"*.mp3","isChecked":false,"size":0})"});
        FilterSettingsNotifier n(&p.prefs());
        QCOMPARE(n.state().size(), 1);
        // Replaces the stored list behind the notifier's back with one valid entry and one that is
        // not JSON. A single bad entry rejects the whole list.
        p.prefs().setStringList(FilterSettingsNotifier::kPreferenceKey,
                                {R"({"type":"existRule","rule":"*.iso","isChecked":false,"size":0})", "{not json"});
        n.loadFilters();
        QCOMPARE(n.state().size(), 1);
        // The size alone proves little: keeping only the valid new entry would also give 1. The
        // text shows that the earlier state stayed.
        QCOMPARE(n.state().first().rule, QStringLiteral("*.mp3"));
    }

    void addFilterComparesTypeAndText() {
        TempPrefs p;
        FilterSettingsNotifier n(&p.prefs());
        n.addFilter(ExcludeRule(ExcludeRuleType::customRule, "*.iso", true, 0));
        // Differs from the first only in flag and size, so the list does not grow; the next
        // differs in type and does count. Three calls leave two rules.
        n.addFilter(ExcludeRule(ExcludeRuleType::customRule, "*.iso", false, 3));
        n.addFilter(ExcludeRule(ExcludeRuleType::existRule, "*.iso", false, 0));
        QCOMPARE(n.state().size(), 2);
        n.saveFilters();
        QVERIFY(p.prefs().contains(FilterSettingsNotifier::kPreferenceKey));
        n.clearFilters();
        // Clearing removes the stored key as well as the list in memory, without another save.
        QVERIFY(!p.prefs().contains(FilterSettingsNotifier::kPreferenceKey));
        QVERIFY(n.state().isEmpty());
    }

    void aStoredPatternOutsideTheTreeIsDroppedByOk() {
        const FilterSettingsForm form =
            buildFilterSettingsForm({ExcludeRule(ExcludeRuleType::existRule, "*.nothing", false, 0),
                                     ExcludeRule(ExcludeRuleType::existRule, "*.mp3", false, 0)});
        QCOMPARE(checkedLeaves(form), QStringList{"*.mp3"});
        // Only one of the group's patterns is checked, hence neither fully on nor off.
        QVERIFY(group(form, "Music")->indeterminate);
        const auto rules = *buildExcludeRules(form);
        QCOMPARE(rules.size(), 1);
        QCOMPARE(rules.first().rule, QStringLiteral("*.mp3"));
    }

    void comparisonLimitFromTheFirstCheckedSizeRule() {
        // For a size rule the flag does matter: the unchecked 1 is passed over and the checked 5
        // gives 5 * 1048576 = 5242880 bytes. Without rules there is no limit at all, rather than a
        // limit of zero.
        const CompareExclusions e = compareExclusionsFrom({ExcludeRule(ExcludeRuleType::maxSize, "maxSize", false, 1),
                                                            ExcludeRule(ExcludeRuleType::maxSize, "maxSize", true, 5)});
        QCOMPARE(e.sizeLimit, std::optional<qint64>(5 * 1048576));
        QVERIFY(!compareExclusionsFrom({}).sizeLimit);
    }
};

QTEST_GUILESS_MAIN(TestFilterSettingsNotifier)
#include "tst_filter_settings_notifier.moc"
