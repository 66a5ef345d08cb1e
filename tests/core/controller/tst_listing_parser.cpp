/*
 * These tests hold two fast listing readers, one for full entries and one for slim entries, to the
 * result of Qt's own JSON parser. Data rows feed well-formed bodies, broken bodies and bodies the
 * fast readers decline, and the slots check the returned entries, the error text and the
 * unsupported flag together. The later slots look at memory: entries may share text blocks, so
 * they change, drop and regrow single texts and then check that the others still read as before.
 */
#include "controller/listing_parser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {
// The general reader's view of the same body, for comparison.
QList<FileItemPtr> viaDocument(const QByteArray& body) {
    // A body that does not parse gives an empty document and so an empty list here, with no error.
    // The callers therefore check the fast reader's own result first and only then compare sizes.
    QList<FileItemPtr> out;
    for (const auto& v : QJsonDocument::fromJson(body).object().value("list").toArray())
        out.append(FileItem::fromJson(v.toObject()));
    return out;
}
} // namespace

class TestListingParser : public QObject {
    Q_OBJECT
private slots:
    // Each row is a body that both readers must accept. The row name is also read by the test
    // itself, which treats "big size" differently, so renaming that row changes what is checked.
    void readsLikeTheRecordReader_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("rclone local") << QByteArray(R"({
	"list": [
		{
			"Path": "d/a.txt",
			"Name": "a.txt",
			"Size": 7,
			"MimeType": "text/plain; charset=utf-8",
			"ModTime": "2026-12-14T13:21:33.123456789Z",
			"IsDir": false
		},
		{"Path":"d/sub","Name":"sub","Size":-1,"MimeType":"inode/directory","ModTime":"2026-12-14T13:21:33Z","IsDir":true,"ID":"x1"}
	]
})");
        QTest::newRow("escapes and unicode")
            << QByteArray("{\"list\":[{\"Path\":\"q\\\"\\\\\\/\\u00e9\\ud83d\\ude00\\n\",\"Name\":\"caf\\u00e9 \\ud83d\\ude00.txt\",\"Size\":0,\"MimeType\":\"\",\"ModTime\":\"\",\"IsDir\":false}]}");
        QTest::newRow("raw utf8") << QByteArray("{\"list\":[{\"Path\":\"\xc3\xa9t\xc3\xa9\",\"Name\":\"\xe2\x82\xac\",\"Size\":1,\"MimeType\":\"a\",\"ModTime\":\"b\",\"IsDir\":false}]}");
        // Unknown keys sit before, inside and after the entry and hold nested values, so skipping
        // has to follow brackets of any depth. Size 2.0 is whole and must be accepted, unlike the
        // 1.5 in the rows for rare forms.
        QTest::newRow("unknown keys") << QByteArray(R"({"x":[1,{"y":null}],"list":[{"Hashes":{"md5":"ab"},"Tier":"hot","Encrypted":"e","OrigID":"o","Metadata":{"a":[1.5,true]},"Path":"p","Name":"n","Size":2.0,"MimeType":"m","ModTime":"t","IsDir":false,"Remote":"r","DisplayName":"dn","Dirty":true}],"more":-3.25e2})");
        QTest::newRow("empty list") << QByteArray(R"({"list":[]})");
        // Three ways the name and the path can relate: the name is not in the path at all, the
        // name is a tail that does not start after a slash ("a.txt" in "d/xa.txt"), and the name
        // is the whole path.
        QTest::newRow("name not at the end of the path")
            << QByteArray(R"({"list":[{"Path":"d/a.txt","Name":"b.txt","Size":1,"MimeType":"m","ModTime":"t","IsDir":false},{"Path":"d/xa.txt","Name":"a.txt","Size":1,"MimeType":"m","ModTime":"t","IsDir":false},{"Path":"a.txt","Name":"a.txt","Size":1,"MimeType":"m","ModTime":"","IsDir":false}]})");
        // A decoded nul is part of the text, so lengths must be carried along. A reader that
        // stopped at the first nul would cut "a\0b" down to "a".
        QTest::newRow("text with nul escapes")
            << QByteArray("{\"list\":[{\"Path\":\"d/a\\u0000b\",\"Name\":\"a\\u0000b\",\"Size\":1,\"MimeType\":\"m\",\"ModTime\":\"t\\u0000u\",\"IsDir\":false}]}");
        // Enough entries for several shared blocks of texts, with non-ASCII
        // paths, escapes and names that are not the end of their path.
        QByteArray many = "{\"list\":[";
        // The remainders mix the forms: entry 0 is named "café-0" under the path "d/other0", entry
        // 5 gets an escaped é and the path "folder/sub/eé5", and entry 7 is plain "f7" with the
        // path "d/other7". Entries 0 to 9 also get one-digit seconds such as "13:21:5.5Z", which
        // must still read back exactly as written.
        for (int i = 0; i < 60; ++i) {
            const QByteArray n = QByteArray::number(i);
            const QByteArray name = i % 3 == 0 ? "caf\xc3\xa9-" + n : i % 5 == 0 ? "e\\u00e9" + n : "f" + n;
            const QByteArray path = i % 7 == 0 ? "d/other" + n : "folder/sub/" + name;
            many += (i ? "," : "") + QByteArray("{\"Path\":\"") + path + "\",\"Name\":\"" + name
                    + "\",\"Size\":" + n + ",\"MimeType\":\"m\",\"ModTime\":\"2026-12-14T13:21:" + n
                    + ".5Z\",\"IsDir\":false}";
        }
        QTest::newRow("many entries") << many + "]}";
        // The size is 2 to the power 53 plus 1, the first whole number a double cannot hold. The
        // ID is null here, and since this row skips the full JSON comparison, only the slim check
        // below looks at it.
        QTest::newRow("big size") << QByteArray(R"({"list":[{"Path":"p","Name":"n","Size":9007199254740993,"MimeType":"m","ModTime":"t","IsDir":false,"ID":null}]})");
    }
    void readsLikeTheRecordReader() {
        QFETCH(QByteArray, body);
        QString error;
        // Starting from true proves that a successful read clears the flag instead of leaving it
        // alone.
        bool unsupported = true;
        const auto items = readListingEntries(body, &error, &unsupported);
        QVERIFY2(items, qPrintable(error));
        QVERIFY(!unsupported);
        const auto expected = viaDocument(body);
        // The sizes must agree before the loop, because it indexes both lists by the expected
        // count. A failed QCOMPARE leaves the slot at once.
        QCOMPARE(items->size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QVERIFY(expected[i]);
            if (QByteArray(QTest::currentDataTag()) == "big size")
                QCOMPARE(items->at(i)->Size, Q_INT64_C(9007199254740993));  // exact, beyond double precision
            else
                QCOMPARE(items->at(i)->toJson(), expected[i]->toJson());
        }
        // The comparison's slim entries read the same values.
        const auto slim = readCompactListingEntries(body, &error, &unsupported);
        QVERIFY2(slim, qPrintable(error));
        QVERIFY(!unsupported);
        QCOMPARE(slim->size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            const CompactFileItem& e = *slim->at(i);
            // A slim entry has no optional ID: where the full entry has none, the path stands in
            // for it.
            QCOMPARE(e.ID, expected[i]->ID.value_or(expected[i]->Path));
            QCOMPARE(e.Name, expected[i]->Name);
            QCOMPARE(e.Path, expected[i]->Path);
            QCOMPARE(e.IsDir, expected[i]->IsDir);
            QCOMPARE(e.Size, QByteArray(QTest::currentDataTag()) == "big size" ? Q_INT64_C(9007199254740993)
                                                                              : expected[i]->Size);
            QCOMPARE(e.ModTime.toString(), QString(expected[i]->ModTime));
        }
    }

    // A listing asked for without MIME types reads into slim entries; an
    // entry without an ID takes its Path as its ID, one with an empty ID keeps it.
    void slimEntriesNeedNoMimeType() {
        // No entry here has a MimeType, and the three differ in their ID: absent, "x9" and empty.
        const QByteArray body = R"({"list":[{"Path":"d/a","Name":"a","Size":1,"ModTime":"t","IsDir":false},)"
                                R"({"Path":"d/b","Name":"b","Size":2,"ModTime":"t","IsDir":true,"ID":"x9"},)"
                                R"({"Path":"d/c","Name":"c","Size":3,"ModTime":"t","IsDir":false,"ID":""}]})";
        QString error;
        bool unsupported = false;
        const auto slim = readCompactListingEntries(body, &error, &unsupported);
        QVERIFY2(slim, qPrintable(error));
        QCOMPARE(slim->size(), 3);
        QCOMPARE(slim->at(0)->ID, QStringLiteral("d/a"));
        QCOMPARE(slim->at(1)->ID, QStringLiteral("x9"));
        // If an empty ID were treated like a missing one, this would read "d/c".
        QCOMPARE(slim->at(2)->ID, QString(""));
        QCOMPARE(slim->at(1)->IsDir, true);
        QVERIFY(!readListingEntries(body, &error, &unsupported)); // the full reader requires them
    }

    // Each row spoils one thing in an otherwise plausible body. "string Size" shows that "1" is
    // not converted to a number, "truncated" closes the entry but neither the list nor the outer
    // object, and "trailing garbage" is a complete listing followed by one more letter.
    void refusesWhatIsNotAListing_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not json") << QByteArray("Unauthorized");
        QTest::newRow("no list") << QByteArray(R"({"items":[]})");
        QTest::newRow("list not array") << QByteArray(R"({"list":{}})");
        QTest::newRow("entry not object") << QByteArray(R"({"list":[1]})");
        QTest::newRow("missing Size") << QByteArray(R"({"list":[{"Path":"p","Name":"n","MimeType":"m","ModTime":"t","IsDir":false}]})");
        QTest::newRow("string Size") << QByteArray(R"({"list":[{"Path":"p","Name":"n","Size":"1","MimeType":"m","ModTime":"t","IsDir":false}]})");
        QTest::newRow("null Name") << QByteArray(R"({"list":[{"Path":"p","Name":null,"Size":1,"MimeType":"m","ModTime":"t","IsDir":false}]})");
        QTest::newRow("truncated") << QByteArray(R"({"list":[{"Path":"p","Name":"n","Size":1,"MimeType":"m","ModTime":"t","IsDir":false})");
        QTest::newRow("trailing garbage") << QByteArray(R"({"list":[]} x)");
        QTest::newRow("bad escape") << QByteArray(R"({"list":[{"Path":"\q","Name":"n","Size":1,"MimeType":"m","ModTime":"t","IsDir":false}]})");
    }
    void refusesWhatIsNotAListing() {
        QFETCH(QByteArray, body);
        QString error;
        // The flag must stay false: a broken body is an error in itself, not a form that another
        // reader could take over.
        bool unsupported = false;
        QVERIFY(!readListingEntries(body, &error, &unsupported));
        QVERIFY(!error.isEmpty());
        QVERIFY(!unsupported);
        // Clearing the text makes sure the next check sees a message from the slim reader and not
        // the one left by the full reader.
        error.clear();
        QVERIFY(!readCompactListingEntries(body, &error, &unsupported));
        QVERIFY(!error.isEmpty());
        QVERIFY(!unsupported);
    }

    // Both bodies are valid JSON and valid listings, yet the fast readers give no result and raise
    // the flag. That is how a caller tells them apart from the broken bodies above.
    void rareFormsAreLeftToTheGeneralReader_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("nested parent") << QByteArray(R"({"list":[{"Path":"p","Name":"n","Size":1,"MimeType":"m","ModTime":"t","IsDir":false,"Parent":{"Path":"","Name":"","Size":-1,"MimeType":"","ModTime":"","IsDir":true}}]})");
        QTest::newRow("fractional size") << QByteArray(R"({"list":[{"Path":"p","Name":"n","Size":1.5,"MimeType":"m","ModTime":"t","IsDir":false}]})");
    }
    void rareFormsAreLeftToTheGeneralReader() {
        QFETCH(QByteArray, body);
        QString error;
        bool unsupported = false;
        QVERIFY(!readListingEntries(body, &error, &unsupported));
        QVERIFY(unsupported);
        // Reset, or the slim reader would pass on the value the full reader has just set.
        unsupported = false;
        QVERIFY(!readCompactListingEntries(body, &error, &unsupported));
        QVERIFY(unsupported);
    }

    // Path and Name read from one block of memory behave as two separate
    // texts: terminated, and a change to one leaves the other. A time in
    // rclone's form is kept as its moment and reads back as written.
    void sharedTextsStayIndependent() {
        const QByteArray body = "{\"list\":[{\"Path\":\"dir/caf\u00e9.txt\",\"Name\":\"caf\u00e9.txt\",\"Size\":1,"
                                "\"MimeType\":\"m\",\"ModTime\":\"2026-12-14T13:21:33Z\",\"IsDir\":false}]}";
        QString error;
        bool unsupported = false;
        auto items = readListingEntries(body, &error, &unsupported);
        QVERIFY2(items, qPrintable(error));
        FileItemPtr item = items->first();
        // The list goes first, so from here on the entry alone has to keep its texts alive.
        items.reset();
        QCOMPARE(item->Path, QStringLiteral("dir/caf\u00e9.txt"));
        QCOMPARE(item->Name, QStringLiteral("caf\u00e9.txt"));
        QCOMPARE(item->ModTime.toString(), QStringLiteral("2026-12-14T13:21:33Z"));
        QVERIFY(item->ModTime.isCompact());
        // Either Name shares Path's data outright or it points into it: "dir/" is four UTF-16
        // units, so "café.txt" would start at unit 4 of the twelve.
        QVERIFY(item->Name.isSharedWith(item->Path) || item->Name.constData() == item->Path.constData() + 4);
        // Called without a length, fromUtf16 reads up to the terminator, so this fails if Path is
        // not followed by a zero unit.
        QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t*>(item->Path.utf16())), item->Path);

        // Three units replace three, so no extra room is needed and the change could happen in
        // place. Name must read the same afterwards, whether or not Path moved to new memory.
        item->Path.replace(0, 3, QStringLiteral("top"));
        QCOMPARE(item->Name, QStringLiteral("caf\u00e9.txt"));
        QCOMPARE(item->Path, QStringLiteral("top/caf\u00e9.txt"));
        QString name = item->Name;
        item.reset();  // the block now belongs to `name` alone
        name.append(QStringLiteral("!"));
        name.prepend(QStringLiteral("<"));
        QCOMPARE(name, QStringLiteral("<caf\u00e9.txt!"));
    }

    // Neighbouring entries share blocks of texts: a change to one entry's
    // texts, even once it holds a block alone, leaves every other entry as read.
    void neighboursStayIndependent() {
        QByteArray body = "{\"list\":[";
        for (int i = 0; i < 40; ++i)
            body += (i ? "," : "") + QByteArray("{\"Path\":\"folder/f") + QByteArray::number(i)
                    + "\",\"Name\":\"f" + QByteArray::number(i)
                    + "\",\"Size\":1,\"MimeType\":\"m\",\"ModTime\":\"t" + QByteArray::number(i)
                    + "\",\"IsDir\":false}";
        body += "]}";
        QString error;
        bool unsupported = false;
        auto items = readListingEntries(body, &error, &unsupported);
        QVERIFY2(items, qPrintable(error));
        // The copied list keeps the entries alive after the reader's result is gone, and lets the
        // test drop them one by one.
        QList<FileItemPtr> list = *items;
        items.reset();
        // Only even entries change, and they grow towards their neighbours. If Name were the tail
        // of Path in the same memory, a "<" written in place before "f0" would overwrite the slash
        // of "folder/f0".
        for (int i = 0; i < list.size(); i += 2) {
            list[i]->Path.append(QStringLiteral("-longer-than-before"));
            list[i]->Name.prepend(QStringLiteral("<"));
        }
        // Keep only one entry's Path from the middle: its block then has one
        // owner, which may write past its end.
        QCOMPARE(list[21]->Name, QStringLiteral("f21"));
        QString kept = list[21]->Path;
        // With every odd entry gone, `kept` is the last text left from entry 21. The append that
        // follows must not run into the texts of entries 20 and 22, which the loop below reads
        // again.
        for (int i = 1; i < list.size(); i += 2)
            list[i].reset();
        kept.append(QStringLiteral("/appended"));
        for (int i = 0; i < list.size(); i += 2) {
            const QString n = QString::number(i);
            QCOMPARE(list[i]->Path, QStringLiteral("folder/f") + n + QStringLiteral("-longer-than-before"));
            QCOMPARE(list[i]->Name, QStringLiteral("<f") + n);
            QCOMPARE(list[i]->ModTime.toString(), QStringLiteral("t") + n);
            QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t*>(list[i]->Path.utf16())), list[i]->Path);
        }
        QCOMPARE(kept, QStringLiteral("folder/f21/appended"));
    }

    void sharesRepeatedMimeTypes() {
        const QByteArray body = R"({"list":[{"Path":"a","Name":"a","Size":1,"MimeType":"text/plain","ModTime":"t","IsDir":false},{"Path":"b","Name":"b","Size":1,"MimeType":"text/plain","ModTime":"t","IsDir":false}]})";
        QString error;
        bool unsupported = false;
        const auto items = readListingEntries(body, &error, &unsupported);
        QVERIFY(items);
        // Equal text is not enough: isSharedWith holds only if both strings use the same data, so
        // a listing full of one type does not store it once per entry.
        QVERIFY(items->at(0)->MimeType.isSharedWith(items->at(1)->MimeType));
    }
};

QTEST_GUILESS_MAIN(TestListingParser)
#include "tst_listing_parser.moc"
