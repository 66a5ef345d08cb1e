/*
 * Exercises the two ways values enter a JobConfig and the one way they leave it as a record.
 * Editor texts and a filter tree go in through applyEditorFields, which takes everything or
 * nothing; stored text goes in through loadJsonText, which reads key by key and can stop halfway;
 * toJsonText writes the record with its keys in a fixed order. Data-driven tests pair a slot with
 * its _data slot, whose rows Qt Test feeds to it one by one. Each test builds its own objects, so
 * the order of the tests does not matter.
 */
#include "model/job_config.h"

#include <QTest>

namespace {
// The keys in the order the record must have them, which is not alphabetical. A QJsonObject sorts
// its keys, so writing the record straight from one would break this order. A new key needs its
// place both here and in the literal text of newJobRecord.
const char* kKeys[] = {"source",        "sourcePath",     "target",           "targetPath",
                       "syncDirection", "createEmptyDir", "transfers",        "multiThreadStreams",
                       "numEqualityCheckers", "resyncEnabled", "checkSumEnabled", "forceSync",
                       "retries",       "maxSize",        "maxSizeEnabled",   "maxAge",
                       "maxAgeEnabled", "maxDepth",       "maxDepthEnabled",  "excludeRules",
                       "excludeRulesEnabled", "enableScheduling", "minutes",  "hours",
                       "daysOfWeek",    "daysOfMonth",    "months"};
} // namespace

class TestJobConfig : public QObject {
    Q_OBJECT
private slots:
    void newJobRecord() {
        JobConfig c;
        c.source = QStringLiteral("gdrive");
        c.sourcePath = QStringLiteral("photos");
        c.target = QStringLiteral("/");
        c.targetPath = QStringLiteral("/home/u/photos");
        // Untouched field texts yield the numbers 4, 4, 8 and 3 in the record below. The untouched
        // filter tree yields the ten enabled rules from "*.gdoc" to "*.webdoc", and without a node
        // for the user's own rules excludeRules stays empty.
        QVERIFY(c.applyEditorFields(JobConfigFieldTexts(), clonedFilters(), nullptr));
        const QString text = c.toJsonText();
        QCOMPARE(text,
                 QStringLiteral(
                     R"({"source":"gdrive","sourcePath":"photos","target":"/","targetPath":"/home/u/photos",)"
                     R"("syncDirection":0,"createEmptyDir":true,"transfers":4,"multiThreadStreams":4,)"
                     R"("numEqualityCheckers":8,"resyncEnabled":false,"checkSumEnabled":false,"forceSync":false,)"
                     R"("retries":3,"maxSize":"","maxSizeEnabled":false,"maxAge":"","maxAgeEnabled":false,)"
                     R"("maxDepth":"","maxDepthEnabled":false,"excludeRules":[],"excludeRulesEnabled":)"
                     R"(["*.gdoc","*.gdraw","*.gjam","*.gform","*.gscript","*.gsheet","*.gslides","*.gtable",)"
                     R"("*.boxnote","*.webdoc"],"enableScheduling":false,"minutes":"","hours":"",)"
                     R"("daysOfWeek":"","daysOfMonth":"","months":""})"));
        // The keys stand in their fixed order.
        qsizetype at = 0;
        // Each search starts at the previous hit, so a key that stands too early is not found
        // again: indexOf gives -1, which is below at. The quotes and the colon belong to the
        // search text, so "maxSize" cannot match inside "maxSizeEnabled".
        for (const char* key : kKeys) {
            const qsizetype next = text.indexOf(QStringLiteral("\"%1\":").arg(QLatin1String(key)), at);
            QVERIFY2(next >= at, key);
            at = next;
        }
        QCOMPARE(c.toJsonText(), text); // the same text every time
    }

    void roundTrip() {
        JobConfig c;
        c.source = QStringLiteral("s3:");
        // The quotes here and the backslash in targetPath have to be escaped in JSON, and the
        // umlaut must survive the way through text.
        c.sourcePath = QStringLiteral("bucket/ä \"quoted\"");
        c.target = QStringLiteral("C:/");
        c.targetPath = QStringLiteral("Users\\me");
        c.syncDirection = 1;
        c.createEmptyDir = false;
        c.transfers = 16;
        c.multiThreadStreams = 0;
        c.numEqualityCheckers = 32;
        c.resyncEnabled = true;
        c.checkSumEnabled = true;
        c.forceSync = true;
        // Loading does not judge these values: a negative retry count and a depth of "x" come back
        // just as they were written.
        c.retries = -1;
        c.maxSize = QStringLiteral("100");
        c.maxSizeEnabled = true;
        c.maxAge = QStringLiteral("2y30d12h30m45s");
        c.maxDepth = QStringLiteral("x");
        c.maxDepthEnabled = true;
        c.excludeRules = {QStringLiteral("*.bak"), QStringLiteral("tmp/")};
        c.excludeRulesEnabled = {QStringLiteral("*.mp3"), QStringLiteral("tmp/")};
        c.enableScheduling = true;
        c.minutes = QStringLiteral("0,30");
        c.hours = QStringLiteral("*");
        c.daysOfWeek = QStringLiteral("1-5");
        c.daysOfMonth = QStringLiteral("*");
        c.months = QStringLiteral("*");
        JobConfig back;
        // The loaded list must replace what the object held; if loading appended, "stale" would
        // remain and the comparison would fail.
        back.excludeRules = {QStringLiteral("stale")};
        QString error;
        QCOMPARE(back.loadJsonText(c.toJsonText(), &error), JobConfig::LoadResult::Loaded);
        c.excludeRulesEnabledStored = true; // a written record always carries its list
        QCOMPARE(back, c);
    }

    // An empty enabled-rule list is told apart from a record without one.
    void enabledRuleListPresence_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("stored");
        QTest::newRow("empty list") << R"({"excludeRulesEnabled":[]})" << true;
        QTest::newRow("missing") << R"({"excludeRules":[]})" << false;
        // A null counts as a missing key, not as an empty list.
        QTest::newRow("null") << R"({"excludeRulesEnabled":null})" << false;
    }
    void enabledRuleListPresence() {
        QFETCH(QString, text);
        QFETCH(bool, stored);
        JobConfig c;
        // Starts from the opposite of the expected flag, so a load that leaves the flag alone
        // fails in every row.
        c.excludeRulesEnabledStored = !stored;
        QCOMPARE(c.loadJsonText(text), JobConfig::LoadResult::Loaded);
        QCOMPARE(c.excludeRulesEnabledStored, stored);
        // The list is empty in all three rows, which is why the flag is needed to tell them apart.
        QVERIFY(c.excludeRulesEnabled.isEmpty());
    }

    void missingKeysTakeDefaults() {
        // The object first gets values that differ from the defaults, to show that a load puts
        // absent keys back to their defaults instead of keeping what was there. For example
        // numEqualityCheckers goes from 1 to 8. The null for retries is treated like an absent key
        // and gives 3.
        JobConfig c;
        c.numEqualityCheckers = 1;
        c.createEmptyDir = false;
        c.syncDirection = 1;
        c.excludeRules = {QStringLiteral("x")};
        QCOMPARE(c.loadJsonText(QStringLiteral(R"({"source":"a","transfers":2,"retries":null})")),
                 JobConfig::LoadResult::Loaded);
        QCOMPARE(c.source, QStringLiteral("a"));
        QCOMPARE(c.transfers, 2);
        QCOMPARE(c.retries, 3);
        QCOMPARE(c.numEqualityCheckers, 8);
        QCOMPARE(c.createEmptyDir, true);
        QCOMPARE(c.syncDirection, 0);
        QVERIFY(c.excludeRules.isEmpty());
    }

    void absentTextChangesNothing() {
        JobConfig c;
        c.source = QStringLiteral("keep");
        // A null QString means there is no record at all. That is a result of its own, neither
        // Loaded nor Failed, and unlike a record with missing keys it resets nothing.
        QCOMPARE(c.loadJsonText(QString()), JobConfig::LoadResult::Absent);
        QCOMPARE(c.source, QStringLiteral("keep"));
    }

    // Keys are read in record order and reading ends at the first value of the wrong kind, here
    // the text "4" for transfers. The keys before it have already been taken, so syncDirection is
    // 1, while those after it stay at their defaults: multiThreadStreams is 4, not 9, and retries
    // is 3, not 7. After Failed the object is therefore partly filled, and a caller must not treat
    // it as unchanged.
    void wrongKindStopsAtThatKey() {
        JobConfig c;
        QString error;
        QCOMPARE(c.loadJsonText(QStringLiteral(
                                    R"({"source":"a","sourcePath":"p","target":"b","targetPath":"q",)"
                                    R"("syncDirection":1,"createEmptyDir":false,"transfers":"4",)"
                                    R"("multiThreadStreams":9,"retries":7})"),
                                &error),
                 JobConfig::LoadResult::Failed);
        QVERIFY(error.contains(QStringLiteral("transfers")));
        QCOMPARE(c.targetPath, QStringLiteral("q"));
        QCOMPARE(c.syncDirection, 1);
        QCOMPARE(c.createEmptyDir, false);
        QCOMPARE(c.multiThreadStreams, 4);
        QCOMPARE(c.retries, 3);
    }

    void malformedRecords_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("not json") << "{source";
        QTest::newRow("not an object") << "[1,2]";
        QTest::newRow("number in rule list") << R"({"excludeRules":["a",1]})";
        // A fraction is refused rather than cut to 4.
        QTest::newRow("fraction") << R"({"transfers":4.5})";
        QTest::newRow("text flag") << R"({"createEmptyDir":"true"})";
        // The number is whole but beyond the 32-bit range, whose upper end is 2147483647, so it
        // must be refused and not wrapped.
        QTest::newRow("too large") << R"({"retries":99999999999})";
    }
    void malformedRecords() {
        QFETCH(QString, text);
        JobConfig c;
        QString error;
        QCOMPARE(c.loadJsonText(text, &error), JobConfig::LoadResult::Failed);
        QVERIFY(!error.isEmpty());
    }

    void editorFields() {
        QList<FilterTreeNodePtr> tree = clonedFilters();
        // This node plays the part of the user's own rules, one switched on and one switched off.
        // It is appended to the tree and also handed over separately, because the two rule lists
        // are drawn from different places.
        FilterTreeNodePtr others = FilterTreeNode::create(QStringLiteral("Others"));
        others->children.append(FilterTreeNode::create(QStringLiteral("*.bak"), true, true));
        others->children.append(FilterTreeNode::create(QStringLiteral("cache/"), false, true));
        tree.append(others);
        // The parents' partial marks depend on their children, so they are worked out again after
        // the tree has grown.
        updateIndeterminateState(tree);
        // Switches on the first leaf of the first group, which therefore comes first in the
        // enabled list.
        toggleFilterNode(*tree[0]->children[0], tree); // "*.aac"

        JobConfigFieldTexts f;
        // Number texts may carry spaces around them and a plus sign. A negative count of equality
        // checkers passes, since no range is applied to that field.
        f.transfers = QStringLiteral(" 12 ");
        f.multiThreadStreams = QStringLiteral("+2");
        f.numEqualityCheckers = QStringLiteral("-3");
        f.retries = QStringLiteral("0");
        // Spaces are removed from schedule texts even between the parts, giving "0,15-20". A tab
        // is not a space here and stays, so "\t1 " becomes "\t1".
        f.minutes = QStringLiteral("0, 15 - 20");
        f.hours = QStringLiteral("\t1 ");
        JobConfig c;
        QVERIFY(c.applyEditorFields(f, tree, others.data()));
        QCOMPARE(c.transfers, 12);
        QCOMPARE(c.multiThreadStreams, 2);
        QCOMPARE(c.numEqualityCheckers, -3);
        QCOMPARE(c.retries, 0);
        QCOMPARE(c.minutes, QStringLiteral("0,15-20"));
        QCOMPARE(c.hours, QStringLiteral("\t1"));
        // excludeRules lists the children of the passed node whether they are switched on or not.
        // excludeRulesEnabled collects the switched-on leaves of the whole tree, in tree order.
        QCOMPARE(c.excludeRules, QStringList({"*.bak", "cache/"}));
        QCOMPARE(c.excludeRulesEnabled.first(), QStringLiteral("*.aac"));
        QCOMPARE(c.excludeRulesEnabled.last(), QStringLiteral("*.bak"));
        QVERIFY(!c.excludeRulesEnabled.contains(QStringLiteral("cache/")));
        // Ten rules enabled from the start, plus "*.aac" and "*.bak", make 12.
        QCOMPARE(c.excludeRulesEnabled.size(), 12);
    }

    // The ranges the titles give are held to, with the reason; the edges are taken.
    void numbersOutsideTheirRangeAreRefused_data() {
        QTest::addColumn<QString>("transfers");
        QTest::addColumn<QString>("streams");
        QTest::addColumn<QString>("error");
        QTest::newRow("999 transfers") << "999" << "4" << "The number of file transfers must be from 1 to 64, not 999.";
        QTest::newRow("0 transfers") << "0" << "4" << "The number of file transfers must be from 1 to 64, not 0.";
        // The spaces are trimmed before the check, so the message shows the bare 65.
        QTest::newRow("65 transfers") << " 65 " << "4" << "The number of file transfers must be from 1 to 64, not 65.";
        QTest::newRow("9 streams") << "4" << "9" << "The number of multi thread transfers must be from 0 to 8, not 9.";
        QTest::newRow("-1 streams") << "4" << "-1" << "The number of multi thread transfers must be from 0 to 8, not -1.";
        QTest::newRow("edges") << "64" << "0" << "";
        QTest::newRow("other edges") << "1" << "8" << "";
    }
    void numbersOutsideTheirRangeAreRefused() {
        QFETCH(QString, transfers);
        QFETCH(QString, streams);
        QFETCH(QString, error);
        JobConfigFieldTexts f;
        f.transfers = transfers;
        f.multiThreadStreams = streams;
        JobConfig c;
        // The value 9 occurs in no row as a transfers text, so it shows whether the field was
        // written. In the rows with bad streams the transfers text "4" is fine in itself, and yet
        // 9 must remain: all checks come before the first assignment.
        c.transfers = 9;
        QString why;
        // An empty expected error also means that the call is expected to succeed.
        QCOMPARE(c.applyEditorFields(f, clonedFilters(), nullptr, &why), error.isEmpty());
        QCOMPARE(why, error);
        if (!error.isEmpty())
            QCOMPARE(c.transfers, 9); // nothing taken
    }

    // Each text goes into retries while the other fields stay valid. Neither "1.5" nor "4a" may be
    // read up to its first bad character, and the inner space of "1 2" is not dropped as it would
    // be in a schedule text.
    void numberFieldThatIsNotAWholeNumberChangesNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("fraction") << "1.5";
        QTest::newRow("letters") << "4a";
        QTest::newRow("inner space") << "1 2";
    }
    void numberFieldThatIsNotAWholeNumberChangesNothing() {
        QFETCH(QString, text);
        JobConfigFieldTexts f;
        f.retries = text;
        // A valid change beside the bad one: had it been taken, minutes would read "1,2" and the
        // comparison of the whole object below would fail.
        f.minutes = QStringLiteral("1, 2");
        JobConfig c;
        c.transfers = 9;
        QString error;
        QVERIFY(!c.applyEditorFields(f, clonedFilters(), nullptr, &error));
        QCOMPARE(c, [] {
            JobConfig d;
            d.transfers = 9;
            return d;
        }());
    }
};

QTEST_GUILESS_MAIN(TestJobConfig)
#include "tst_job_config.moc"
