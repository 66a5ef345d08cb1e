// ANSI colour sequences into coloured runs: rclone's own coloured lines,
// malformed and cut-off sequences, bounded numbers.
#include "util/ansi_parser.h"

#include <QTest>

namespace {
// The escape character that starts a colour sequence, kept as a QString so that it can be joined
// to literals with +.
const QString E = QString(QChar(27));
constexpr quint32 kBlack = 0xFF000000u;
// Alpha is zero, so this stands for no background at all, unlike kBlack, which is opaque.
constexpr quint32 kNone = 0x00000000u;
constexpr quint32 kRed = 0xFFF44336u;
constexpr quint32 kOrange = 0xFFFF9800u;
constexpr quint32 kYellow = 0xFFFFEB3Bu;
constexpr quint32 kBlue = 0xFF2196F3u;
constexpr quint32 kGrey = 0xFFE0E0E0u;

// Builds a fresh parser for each call, so no colour from one example can leak into the next.
// Carry-over between calls is tested separately with one parser that is kept.
QList<AnsiSpan> parse(const QString& text, bool dark = false, quint32 fg = kBlack) {
    AnsiParser p(dark, fg);
    p.parse(text);
    return p.spans();
}
} // namespace

// The data table holds its cells as meta-types, so the span list is declared as one for addColumn
// and QFETCH.
Q_DECLARE_METATYPE(QList<AnsiSpan>)

class TestAnsiParser : public QObject {
    Q_OBJECT
private slots:
    void examples_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QList<AnsiSpan>>("spans");
        QTest::newRow("plain") << "plain" << false << QList<AnsiSpan>{{"plain", kBlack, kNone}};
        QTest::newRow("empty") << "" << false << QList<AnsiSpan>{};
        // The text before the reset takes 31 and the text after it goes back to the default. The
        // sequences themselves appear in no span.
        QTest::newRow("red then reset") << E + "[31mError" + E + "[0m done" << false
                                        << QList<AnsiSpan>{{"Error", kRed, kNone}, {" done", kBlack, kNone}};
        // Three codes in one sequence are applied together. 1 leaves no trace in the span, 33 sets
        // the foreground and 44 the background. The same input in the next row gives yellow
        // because 33 depends on the theme.
        QTest::newRow("bold orange on blue") << E + "[1;33;44mx" << false << QList<AnsiSpan>{{"x", kOrange, kBlue}};
        QTest::newRow("bold yellow on blue dark") << E + "[1;33;44mx" << true
                                                  << QList<AnsiSpan>{{"x", kYellow, kBlue}};
        // A complete sequence that ends in something other than m is kept as ordinary text, escape
        // character included.
        QTest::newRow("erase line shows as text") << E + "[2Kabc" << false
                                                  << QList<AnsiSpan>{{E + "[2Kabc", kBlack, kNone}};
        QTest::newRow("lone escape") << "a" + E + "b" << false << QList<AnsiSpan>{{"a" + E + "b", kBlack, kNone}};
        // A sequence still open at the end of the input is dropped, in contrast to the lone escape
        // above, which stays in the text.
        QTest::newRow("cut off") << "abc" + E + "[31" << false << QList<AnsiSpan>{{"abc", kBlack, kNone}};
        QTest::newRow("default foreground") << E + "[31ma" + E + "[39mb" << false
                                            << QList<AnsiSpan>{{"a", kRed, kNone}, {"b", kBlack, kNone}};
        // No number between the bracket and the m counts as code 0, so foreground and background
        // both fall back.
        QTest::newRow("empty sequence resets") << E + "[31;41ma" + E + "[mb" << false
                                               << QList<AnsiSpan>{{"a", kRed, kRed}, {"b", kBlack, kNone}};
        // Background 40 gives kNone instead of opaque black, so the dialog's own background shows
        // through.
        QTest::newRow("40 is transparent") << E + "[41ma" + E + "[40mb" << false
                                           << QList<AnsiSpan>{{"a", kBlack, kRed}, {"b", kBlack, kNone}};
        // Extended colours: the parts are read one by one; 5 and 196 change nothing.
        QTest::newRow("256 colours") << E + "[38;5;196mx" << false << QList<AnsiSpan>{{"x", kBlack, kNone}};
        // Read one by one, 34 sets blue and the zeros after it reset the colour, so x ends up in
        // the default.
        QTest::newRow("rgb with a 34 inside") << E + "[38;2;34;0;0mx" << false
                                              << QList<AnsiSpan>{{"x", kBlack, kNone}};
        // A digit run far beyond any integer stays bounded and means nothing.
        QTest::newRow("huge number") << E + "[31m" + E + "[" + QString(400, '9') + "mx" << false
                                     << QList<AnsiSpan>{{"x", kRed, kNone}};
        // The first number has twenty digits, more than 64 bits can hold. It must not spoil the
        // rest of the list: 32 after it still turns the text green.
        QTest::newRow("huge then real code") << E + "[99999999999999999999;32mx" << false
                                             << QList<AnsiSpan>{{"x", 0xFF4CAF50u, kNone}};
    }
    void examples() {
        QFETCH(QString, text);
        QFETCH(bool, dark);
        QFETCH(QList<AnsiSpan>, spans);
        QCOMPARE(parse(text, dark), spans);
    }

    // Lines as rclone writes them with --color=ALWAYS / in its error text.
    void rcloneLines() {
        const QString line = "2024/01/02 10:00:00 " + E + "[31mERROR" + E + "[0m : file.txt: Failed to copy: " +
                             E + "[33mdirectory not found" + E + "[0m";
        const QList<AnsiSpan> spans = parse(line, true, kGrey);
        // The line ends with a reset and no text follows it, so there is no empty fifth span.
        QCOMPARE(spans.size(), 4);
        QCOMPARE(spans[0], (AnsiSpan{"2024/01/02 10:00:00 ", kGrey, kNone}));
        QCOMPARE(spans[1], (AnsiSpan{"ERROR", kRed, kNone}));
        QCOMPARE(spans[2], (AnsiSpan{" : file.txt: Failed to copy: ", kGrey, kNone}));
        QCOMPARE(spans[3], (AnsiSpan{"directory not found", kYellow, kNone}));

        const QString check = E + "[32m= " + E + "[0mnotes/a.md\n" + E + "[31m- " + E + "[0mgone.bin\n";
        const QList<AnsiSpan> c = parse(check);
        // Each marker such as "= " is a span of its own, followed by the file name in the default
        // colour. The line break belongs to the name's span and does not start a new one.
        QCOMPARE(c.size(), 4);
        QCOMPARE(c[0].foreground, 0xFF4CAF50u);
        QCOMPARE(c[1].text, QStringLiteral("notes/a.md\n"));
        QCOMPARE(c[3].text, QStringLiteral("gone.bin\n"));
    }

    // The dialog's own text colour is the default (readable on the dark theme);
    // resets return to it, not to black.
    void defaultForegroundIsTheDialogs() {
        const QList<AnsiSpan> s = parse("a" + E + "[31mb" + E + "[0mc" + E + "[37md", true, kGrey);
        QCOMPARE(s[0].foreground, kGrey);
        QCOMPARE(s[2].foreground, kGrey);
        QCOMPARE(s[3].foreground, 0xFFFFFFFFu); // 37 is white in the dark theme
        // In the light theme 37 comes out black, since white text could not be read on a light
        // background.
        QCOMPARE(parse(E + "[37mx", false)[0].foreground, kBlack);
        QCOMPARE(parse(E + "[35mx", true)[0].foreground, 0xFFFF00FFu);
        QCOMPARE(parse(E + "[35mx", false)[0].foreground, 0xFF9C27B0u);
    }

    void coloursCarryOverAndAddText() {
        AnsiParser p(false);
        p.parse(E + "[34mone");
        p.parse("two");
        // The colour set in the first parse call still holds in the second, so output that arrives
        // in pieces keeps its colours.
        QCOMPARE(p.spans().at(1).foreground, kBlue);
        // A colour passed to addText becomes the current one: "four" is added without a colour and
        // is red as well.
        p.addText("three", kRed);
        p.addText("four");
        QCOMPARE(p.spans().at(2).foreground, kRed);
        QCOMPARE(p.spans().at(3).foreground, kRed);
        QCOMPARE(p.createSpan("x").foreground, kRed);
        QCOMPARE(p.spans().size(), 4); // createSpan appends nothing
        // An empty code list acts as a reset, just like the empty sequence in the examples.
        p.handleCodes({});
        QCOMPARE(p.foreground(), kBlack);
    }
};

QTEST_GUILESS_MAIN(TestAnsiParser)
#include "tst_ansi_parser.moc"
