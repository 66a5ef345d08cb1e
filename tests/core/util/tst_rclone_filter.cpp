/*
 * Checks RcloneFilter, which turns rclone's glob rules into regular expressions and decides from
 * them whether a path is excluded, and the JSON form of ExcludeRule. The tests climb from the
 * translated text and its error messages through the parsing of rule lines to decisions on paths.
 * Two of them compare against a second source: a loop that tries the rules one by one, and rclone
 * itself listing a real folder. That folder is built once by initTestCase(), which fills m_tree
 * and m_all for agreesWithRclone().
 */
#include "util/rclone_filter.h"

#include "support/rclone_server.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

namespace {

// Files of the fixture tree (folders are made on the way).
const QStringList kFixtureFiles = {
    QStringLiteral("top.iso"),          QStringLiteral("UP.ISO"),           QStringLiteral("a/in.iso"),
    QStringLiteral("a/b/deep.iso"),     QStringLiteral("*.jpg"),            QStringLiteral("x.jpg"),
    QStringLiteral("a/x.jpg"),          QStringLiteral("a/x.log"),          QStringLiteral("a/b/x.txt"),
    QStringLiteral(".git/config"),      QStringLiteral(".git/sub/h"),       QStringLiteral("a/.git/config"),
    QStringLiteral("file1.txt"),        QStringLiteral("a/file2.txt"),      QStringLiteral("file10.txt"),
    QStringLiteral("\\x.jpg"),          QStringLiteral("x/xa"),             QStringLiteral("12.log"),
    QStringLiteral("a/34.log"),         QStringLiteral("ab.log"),           QStringLiteral("é.txt"),
    QStringLiteral("😀.txt"),           QStringLiteral("f[1].txt"),         QStringLiteral("a/xyz"),
    QStringLiteral("x.log"),            QStringLiteral("b/c.jpg"),          QStringLiteral("a,b.txt"),
    QStringLiteral("a+b (1).txt"),      QStringLiteral("$HOME^.txt"),       QStringLiteral("a/b.tar.gz"),
    QStringLiteral("gz"),               QStringLiteral("b/x.gz.txt"),       QStringLiteral("b/.gz"),
};

// Empty parts are dropped, so a table row cannot pass a blank rule line this way;
// parsesRuleLines() covers those.
QStringList lines(const QString& s) { return s.split(u'\n', Qt::SkipEmptyParts); }

} // namespace

class TestRcloneFilter : public QObject {
    Q_OBJECT

    QTemporaryDir m_tree;
    // Paths relative to the tree with forward slashes, the form in which rclone lists them, so the
    // two sets can be compared directly.
    QSet<QString> m_all;

private slots:
    void initTestCase() {
        QVERIFY(m_tree.isValid());
        // Names such as *.jpg and \x.jpg are meant literally, so the file system must allow stars
        // and backslashes in names. A file that cannot be created ends the set-up with its path
        // shown.
        for (const QString& rel : kFixtureFiles) {
            const QString path = m_tree.path() + u'/' + rel;
            // Creates the parent folders; mkpath() also succeeds when they are already there.
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile f(path);
            QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
            f.write("x");
            m_all.insert(rel);
        }
    }

    void goldenExpressions_data() {
        QTest::addColumn<QString>("glob");
        QTest::addColumn<QString>("regex");
        // Without a leading slash the pattern may begin at the start of the path or after any
        // slash. A single star stops at a slash.
        QTest::newRow("star") << "*.iso" << "(^|/)[^/]*\\.iso$";
        // A leading slash ties the pattern to the top, and the expression then expects the path to
        // begin with a slash too.
        QTest::newRow("anchored star") << "/.git/*" << "^/\\.git/[^/]*$";
        // A trailing slash stands for everything below the folder, at any depth.
        QTest::newRow("anchored folder") << "/.git/" << "^/\\.git/.*$";
        QTest::newRow("folder") << ".git/" << "(^|/)\\.git/.*$";
        QTest::newRow("question") << "file?.txt" << "(^|/)file[^/]\\.txt$";
        QTest::newRow("braces") << "{a,b}.jpg" << "(^|/)(a|b)\\.jpg$";
        // Text between double braces goes in as a regular expression, unescaped and in a group of
        // its own.
        QTest::newRow("raw regexp") << "{{[0-9]+}}.log" << "(^|/)([0-9]+)\\.log$";
        QTest::newRow("raw regexp after double star") << "**/{{x.*}}" << "(^|/)[^/]*/(x[^/]*)$";
        // Of three closing braces the last two end the expression, so the first one belongs to it.
        QTest::newRow("raw regexp closing brace") << "{{a}}}" << "(^|/)(a})$";
        QTest::newRow("escaped star") << "\\*.jpg" << "(^|/)\\*\\.jpg$";
        QTest::newRow("escaped backslash") << "\\\\x.jpg" << "(^|/)\\\\x\\.jpg$";
        // A backslash with nothing after it is taken as a literal backslash.
        QTest::newRow("trailing backslash") << "a\\" << "(^|/)a\\\\$";
        // The backslash and the letter pass through as they are, so \d stays a digit class, while
        // the plain plus sign is escaped.
        QTest::newRow("class escape") << "\\d+" << "(^|/)\\d\\+$";
        // The content of brackets is copied as it is: star and question mark are ordinary
        // characters there.
        QTest::newRow("brackets untranslated") << "[*?]" << "(^|/)[*?]$";
        // A comma separates alternatives only inside braces, as in the {a,b} row above.
        QTest::newRow("comma outside braces") << "a,b" << "(^|/)a,b$";
        QTest::newRow("meta characters") << "a+(b)|^$-" << "(^|/)a\\+\\(b\\)\\|\\^\\$\\-$";
        QTest::newRow("empty") << "" << "(^|/)$";
    }
    void goldenExpressions() {
        QFETCH(QString, glob);
        QFETCH(QString, regex);
        QString error;
        QCOMPARE(RcloneFilter::globToRegExpText(glob, &error), regex);
        QVERIFY(error.isEmpty());
        // The text matching is not enough: the expression must also compile.
        QVERIFY2(RcloneFilter::globToRegExp(glob, &error).has_value(), qPrintable(error));
    }

    void errors_data() {
        QTest::addColumn<QString>("glob");
        QTest::addColumn<QString>("message");
        QTest::newRow("three stars") << "***" << "Too many stars in glob: ***";
        QTest::newRow("three stars at the start") << "***.x" << "Too many stars in glob: ***.x";
        QTest::newRow("folder of three stars") << "***/" << "Too many stars in glob: ***/**";
        QTest::newRow("nested braces") << "{a{b}}" << "Can't nest '{' '}' in glob {a{b}}";
        // The leading slash is taken off before the glob is translated, so the message does not
        // show it.
        QTest::newRow("open bracket") << "/[ab" << "Mismatched '[' and ']' in glob [ab";
        QTest::newRow("close bracket") << "a]" << "Mismatched ']' in glob a]";
        QTest::newRow("close brace") << "a}" << "Mismatched '{' and '}' in glob a}";
        QTest::newRow("open brace") << "{a" << "Mismatched '{' and '}' in glob {a";
        QTest::newRow("open regexp") << "{{a" << "Mismatched '{{' and '}}' in glob {{a";
    }
    void errors() {
        QFETCH(QString, glob);
        QFETCH(QString, message);
        QString error;
        // A null string, not merely an empty one, is the sign of failure.
        QVERIFY(RcloneFilter::globToRegExpText(glob, &error).isNull());
        QCOMPARE(error, message);
        // Cleared so that the second comparison cannot pass on the message left by the first call.
        error.clear();
        QVERIFY(!RcloneFilter::globToRegExp(glob, &error));
        QCOMPARE(error, message);
    }

    // The braces of the glob are balanced, so translation succeeds and the fault, an unclosed
    // parenthesis, appears only on compiling. The message must quote both the glob and the
    // expression built from it.
    void badRegexpNamesGlobAndExpression() {
        QString error;
        QVERIFY(!RcloneFilter::globToRegExp(QStringLiteral("/{{(}}/"), &error));
        QVERIFY2(error.startsWith(QStringLiteral("Bad glob pattern '{{(}}/**' (regexp '^/(()/.*$'): ")),
                 qPrintable(error));
        // The engine's own explanation follows the prefix. Its wording is not pinned, only that
        // there is some.
        QVERIFY(error.size() > QStringLiteral("Bad glob pattern '{{(}}/**' (regexp '^/(()/.*$'): ").size());
    }

    void parsesRuleLines() {
        RcloneFilter f;
        // Comments, blank lines and a null string count as success but add no rule.
        QVERIFY(f.addRules({QStringLiteral("# a comment"), QStringLiteral("   "), QString()}));
        QVERIFY(f.rules().isEmpty());
        // Spaces on both sides of the pattern are dropped, and none is needed after the sign, as
        // the next line shows.
        QVERIFY(f.addRule(QStringLiteral("-  *.tmp ")));
        QVERIFY(f.addRule(QStringLiteral("+*.jpg")));
        // A line without a sign is an include rule.
        QVERIFY(f.addRule(QStringLiteral("*.png")));
        // A lone sign makes a rule with an empty pattern, whose expression matches an empty path.
        QVERIFY(f.addRule(QStringLiteral("-")));
        QCOMPARE(f.rules().size(), 4);
        QCOMPARE(f.rules()[0].toString(), QStringLiteral("- *.tmp"));
        QCOMPARE(f.rules()[1].toString(), QStringLiteral("+ *.jpg"));
        QCOMPARE(f.rules()[2].toString(), QStringLiteral("+ *.png"));
        QCOMPARE(f.rules()[3].pattern, QString());
        QVERIFY(!f.rules()[3].isInclude);
        QCOMPARE(f.rules()[3].regex.pattern(), QStringLiteral("(^|/)$"));
        QVERIFY(f.hasIncludeRules());
        f.clearRules();
        QVERIFY(f.rules().isEmpty());
        QVERIFY(!f.hasIncludeRules());
    }

    // Reading stops at the first bad line: "- *.a" from before it stays, "- *.b" after it is never
    // added. The failed include line must not set the include flag either, since that flag changes
    // what happens to unmatched files.
    void malformedLineAddsNothingAndKeepsEarlierRules() {
        RcloneFilter f;
        QString error;
        QVERIFY(!f.addRules({QStringLiteral("- *.a"), QStringLiteral("+ ***"), QStringLiteral("- *.b")}, &error));
        QCOMPARE(error, QStringLiteral("Too many stars in glob: ***"));
        QCOMPARE(f.rules().size(), 1);
        QVERIFY(!f.hasIncludeRules());
    }

    void decisions_data() {
        QTest::addColumn<QStringList>("rules");
        QTest::addColumn<QString>("fullPath");
        QTest::addColumn<QString>("basePath");
        QTest::addColumn<bool>("isFolder");
        QTest::addColumn<bool>("excluded");
        const QString base = QStringLiteral("/base");
        QTest::newRow("no rules") << QStringList() << "/base/x.tmp" << base << false << false;
        QTest::newRow("comments only") << lines("# x\n#y") << "/base/x.tmp" << base << false << false;
        QTest::newRow("exclude matches") << lines("- *.tmp") << "/base/d/x.tmp" << base << false << true;
        QTest::newRow("exclude does not match") << lines("- *.tmp") << "/base/d/x.txt" << base << false << false;
        // Both rules would match the path, but a folder is never excluded itself; only files are
        // decided by the rules.
        QTest::newRow("folder never excluded") << lines("- *\n- **") << "/base/d" << base << true << false;
        QTest::newRow("first match wins: exclude first")
            << lines("- *.tmp\n+ a.tmp") << "/base/x/a.tmp" << base << false << true;
        QTest::newRow("first match wins: include first")
            << lines("+ a.tmp\n- *.tmp") << "/base/x/a.tmp" << base << false << false;
        QTest::newRow("include first, other file")
            << lines("+ a.tmp\n- *.tmp") << "/base/x/b.tmp" << base << false << true;
        // Once there is an include rule, a file that matches no rule is excluded; without one it
        // is kept.
        QTest::newRow("only include: other excluded") << lines("+ *.jpg") << "/base/a.png" << base << false << true;
        QTest::newRow("only include: match included") << lines("+ *.jpg") << "/base/a.jpg" << base << false << false;
        // The expression (^|/)$ needs an empty path or one that ends in a slash, and "x" is
        // neither.
        QTest::newRow("empty pattern: file") << lines("-") << "/base/x" << base << false << false;
        // Taking the base off its own path leaves an empty path, which the empty pattern matches.
        QTest::newRow("empty pattern: the base itself") << lines("-") << "/base" << base << false << true;
        // A path that does not lie under the base cannot be shortened, so the rule sees /other/x
        // in full.
        QTest::newRow("outside the base: tested whole")
            << lines("- /other/*") << "/other/x" << base << false << true;
        QTest::newRow("anchored: below the top") << lines("- /d/*") << "/base/d/x" << base << false << true;
        QTest::newRow("anchored: deeper") << lines("- /d/*") << "/base/e/d/x" << base << false << false;
        // Unanchored rules must see "x.jpg" without a leading slash. Given "/x.jpg", the star
        // could match nothing in front of that slash and the file would be excluded.
        QTest::newRow("star slash: not a top-level file") << lines("- */x.jpg") << "/base/x.jpg" << base << false
                                                          << false;
        QTest::newRow("star slash: one level down") << lines("- */x.jpg") << "/base/a/x.jpg" << base << false
                                                    << true;
        QTest::newRow("double star slash: not a top-level file")
            << lines("- **/x.jpg") << "/base/x.jpg" << base << false << false;
        QTest::newRow("double star slash: deep") << lines("- **/x.jpg") << "/base/a/b/x.jpg" << base << false
                                                 << true;
        // The path is tidied before matching: /base/d/../x.tmp becomes /base/x.tmp, which is
        // /x.tmp below the base.
        QTest::newRow("dot dot resolved") << lines("- /x.tmp") << "/base/d/../x.tmp" << base << false << true;
        QTest::newRow("repeated separators") << lines("- /d/x") << "/base//d///x" << base << false << true;
        QTest::newRow("escaped star: literal") << lines("- \\*.jpg") << "/base/*.jpg" << base << false << true;
        QTest::newRow("escaped star: not any name") << lines("- \\*.jpg") << "/base/a.jpg" << base << false
                                                    << false;
        // A backslash is not turned into a slash, so a\b is one name at the top and not a file b
        // in folder a.
        QTest::newRow("backslash is part of a name") << lines("- /a/*") << "/base/a\\b" << base << false << false;
        // The emoji takes two UTF-16 units in a QString but must count as one character for the
        // question mark.
        QTest::newRow("one code point") << lines("- ?.txt") << "/base/😀.txt" << base << false << true;
    }
    void decisions() {
        QFETCH(QStringList, rules);
        QFETCH(QString, fullPath);
        QFETCH(QString, basePath);
        QFETCH(bool, isFolder);
        QFETCH(bool, excluded);
        RcloneFilter f;
        QString error;
        QVERIFY2(f.addRules(rules, &error), qPrintable(error));
        QCOMPARE(f.shouldExclude(fullPath, basePath, isFolder), excluded);
    }

    // Runs of rules with the same decision are matched as one expression: the
    // decision must stay the one of the first rule, taken one by one, that matches.
    void combinedRulesDecideAsRuleByRule() {
        // Groups, back references and an inline option are in the list because joining expressions
        // can change what they mean, for instance by renumbering groups. The double star near the
        // end matches whatever is left, so "- never" after it must not take effect.
        const QStringList ruleLines = lines(
            "- *.tmp\n- /top/*.log\n- **/cache/**\n+ keep/*.tmp\n+ *keep.gz\n+ /a/b\n- {{(x)\\1}}.txt\n- \\1.txt\n"
            "- {{(?i)}}shout.txt\n- *.{jpg,png}\n- *.gz\n- *tar.gz\n+ **\n- never");
        RcloneFilter f;
        QString error;
        QVERIFY2(f.addRules(ruleLines, &error), qPrintable(error));
        const QStringList paths = lines(
            "x.tmp\nkeep/x.tmp\nd/keep/x.tmp\ntop/a.log\nd/top/a.log\ntop/d/a.log\nq/cache/z\ncache/z\na/b\n"
            "d/a/b\nxx.txt\nx.txt\n1.txt\nSHOUT.txt\nshout.txt\np.JPG\np.png\nother\nnever\nx.gz\nkeep.gz\n"
            "d/nokeep.gz\nd/keep.tmp\nkeep.gz/x\nd/a.tar.gz\ngz\n.gz\nx.GZ\nd.gz/x.txt");
        for (const QString& rel : paths) {
            const QString path = u'/' + rel;
            // The plain reference: start from the default for unmatched files, then let the first
            // rule that matches decide.
            bool included = !f.hasIncludeRules();
            for (const FilterRule& rule : f.rules()) {
                // Anchored rules are tried on the path with its leading slash, the others on the
                // path without it.
                if (rule.regex.match(rule.anchored ? path : rel).hasMatch()) {
                    included = rule.isInclude;
                    break;
                }
            }
            QVERIFY2(f.shouldExclude(QStringLiteral("/base") + path, QStringLiteral("/base"), false) == !included,
                     qPrintable(rel));
        }
        // Rules added one at a time decide the same way.
        RcloneFilter single;
        // Rules arriving singly extend what has been joined so far, which must end in the same
        // decisions as adding the whole list at once.
        for (const QString& line : ruleLines)
            QVERIFY(single.addRule(line));
        for (const QString& rel : paths)
            QCOMPARE(single.shouldExclude(QStringLiteral("/base/") + rel, QStringLiteral("/base"), false),
                     f.shouldExclude(QStringLiteral("/base/") + rel, QStringLiteral("/base"), false));
    }

    // The same exclusion rule given to rclone and to the filter leaves the same files.
    void agreesWithRclone_data() {
        QTest::addColumn<QString>("glob");
        for (const char* g :
             {"*.iso", "*.ISO", "*.jpg", "\\*.jpg", "*/x.jpg", "**/x.jpg", "**.iso", "a/**", "/a/*", "a/*",
              "/.git/", ".git/", "/.git/*", "file?.txt", "?.txt", "file*.txt", "[0-9][0-9].log", "[a-b]*.log",
              "{a,x}/*", "x.{jpg,log}", "{{[0-9]+}}.log", "*.{{lo.}}", "\\d\\d.log", "a/b/", "b/", "/top.iso",
              "top.iso", "\\\\x.jpg", "f\\[1\\].txt", "a,b.txt", "a+b (1).txt", "$HOME^.txt", "/x*", "x*",
              "*.tar.gz", "*gz", "*.gz", "*z", "*é.txt", "*😀.txt", "*1).txt", "*,b.txt", "*+b (1).txt",
              "*$HOME^.txt", "*.txt", "*.TXT", "/a/{b,x}*", "/a/b/*.txt", "/A/*", "/a/b/", "/{{a}}/*",
              "**", "*"})
            QTest::newRow(g) << QString::fromUtf8(g);
    }
    void agreesWithRclone() {
        QFETCH(QString, glob);
        RcloneServer rclone; // only its command-line runner and empty config
        int code = -1;
        // Lists the files that survive the rule, with paths relative to the tree and folders left
        // out, since the filter is asked about files only.
        const QByteArray out = rclone.runRclone(
            {QStringLiteral("lsf"), QStringLiteral("-R"), QStringLiteral("--files-only"), QStringLiteral("--filter"),
             QStringLiteral("- ") + glob, m_tree.path()},
            &code);
        // Without a clean exit the listing could be incomplete, and the comparison would mean
        // nothing.
        QCOMPARE(code, 0);
        QSet<QString> expected;
        for (const QString& line : QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts))
            expected.insert(line);

        RcloneFilter f;
        QString error;
        QVERIFY2(f.addRule(QStringLiteral("- ") + glob, &error), qPrintable(error));
        QSet<QString> ours;
        // The const view keeps the loop from detaching the set.
        for (const QString& rel : std::as_const(m_all)) {
            if (!f.shouldExclude(m_tree.path() + u'/' + rel, m_tree.path(), false))
                ours.insert(rel);
        }
        // Prints the difference in both directions, which shows at once which side keeps too much.
        if (ours != expected) {
            qWarning() << "only rclone keeps:" << (expected - ours) << "only ours keeps:" << (ours - expected);
        }
        QCOMPARE(ours, expected);
    }

    void excludeRuleJson() {
        const ExcludeRule r(ExcludeRuleType::maxSize, QStringLiteral("maxSize"), true, 100);
        // Compared as text, so the order of the keys and the plain number for the size are pinned
        // as well.
        QCOMPARE(QString::fromStdString(r.toJson().dump()),
                 QStringLiteral(R"({"type":"maxSize","rule":"maxSize","isChecked":true,"size":100})"));
        QString error;
        const auto back = ExcludeRule::fromJson(r.toJson(), &error);
        QVERIFY2(back.has_value(), qPrintable(error));
        QCOMPARE(*back, r);
        QCOMPARE(ExcludeRule(ExcludeRuleType::customRule, QStringLiteral("*.tmp"), false, 0).toString(),
                 QStringLiteral(R"(ExcludeRule(type: customRule, rule: "*.tmp", isChecked: "false", size: "0"))"));
    }

    // Each row breaks one thing in an otherwise valid rule. Values are not converted: "false" as
    // text is no flag and "1" as text is no size.
    void excludeRuleJsonErrors_data() {
        QTest::addColumn<QString>("json");
        QTest::newRow("missing size") << R"({"type":"existRule","rule":"*.mp3","isChecked":false})";
        QTest::newRow("unknown type") << R"({"type":"other","rule":"*.mp3","isChecked":false,"size":0})";
        QTest::newRow("flag as text") << R"({"type":"existRule","rule":"*.mp3","isChecked":"false","size":0})";
        QTest::newRow("size as text") << R"({"type":"maxSize","rule":"maxSize","isChecked":true,"size":"1"})";
        QTest::newRow("not an object") << R"(["existRule"])";
    }
    void excludeRuleJsonErrors() {
        QFETCH(QString, json);
        QString error;
        // The rows must be valid JSON, because parse() throws on broken text before fromJson() is
        // reached.
        QVERIFY(!ExcludeRule::fromJson(nlohmann::ordered_json::parse(json.toStdString()), &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRcloneFilter)
#include "tst_rclone_filter.moc"
