// Toast notifications: the document built from a notification, activations
// turned into responses, and the service over a presenter of our own.
#include "platform/toast_notifications.h"

#include <QCoroTask>
#include <QTest>
#include <QXmlStreamReader>

namespace {

struct Element {
    QString name;
    QXmlStreamAttributes attributes;
    QString text;
};

// Flattens the document into its start elements in document order, so tests can search by name
// without walking a tree. Nesting is lost, and malformed XML gives an empty list.
QList<Element> elements(const QString& xml) {
    QList<Element> out;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        if (r.readNext() == QXmlStreamReader::StartElement) {
            // Name and attributes are copied before the text is read, because readElementText
            // moves the reader on to the end tag.
            Element e{r.name().toString(), r.attributes(), {}};
            if (e.name == QLatin1String("text"))
                e.text = r.readElementText();
            out << e;
        }
    }
    // A parse error drops what was gathered so far, so a half-read document cannot pass as a short
    // one.
    if (r.hasError())
        out.clear();
    return out;
}

// Stands in for the system's toast display: it keeps the settings it was given and records each id
// and document shown.
class FakePresenter : public ToastPresenter {
public:
    bool accept = true;
    ToastSettings settings;
    // Not owned. The list lives in the test so it can be read after the presenter has moved into
    // the service, and it must be set before show() is called.
    QList<std::pair<int, QString>>* shown = nullptr;
    bool initialize(const ToastSettings& s) override {
        settings = s;
        return accept;
    }
    bool show(int id, const QString& xml) override {
        shown->append({id, xml});
        return true;
    }
};

DesktopNotification sample() {
    DesktopNotification n;
    n.id = 4;
    // The angle brackets and ampersand need escaping in XML, and the body below ends in a line
    // break, so both survive only if the document is written properly.
    n.title = QStringLiteral("Backup <photos> & more");
    n.body = QStringLiteral("Completed sync from a to b\n");
    n.lines = {QStringLiteral("Status: Success"), QStringLiteral("Files: 3 / 4"), QStringLiteral("Bytes: 2048"),
               QStringLiteral("Execution Type: Manual")};
    n.imagePath = QStringLiteral("/tmp/app_icon_1024.png");
    n.buttonLabel = QStringLiteral("Details anzeigen");
    n.payload = QStringLiteral("job/17");
    return n;
}

} // namespace

class TestToastNotifications : public QObject {
    Q_OBJECT
private slots:
    void documentCarriesTextsButtonAndPayload() {
        const QList<Element> e = elements(toastXml(sample()));
        QVERIFY(!e.isEmpty());
        QCOMPARE(e[0].name, QStringLiteral("toast"));
        // The payload appears twice in the document: here for a click on the toast itself, and in
        // the button's arguments below.
        QCOMPARE(e[0].attributes.value("launch").toString(), QStringLiteral("job/17"));
        QStringList texts;
        for (const Element& x : e)
            if (x.name == QLatin1String("text"))
                texts << x.text;
        // Title, body and the four lines must come out as six text elements in that order,
        // unescaped by the reader and with the body's final line break intact.
        QCOMPARE(texts, QStringList({QStringLiteral("Backup <photos> & more"), sample().body}) + sample().lines);
        const auto action = std::find_if(e.begin(), e.end(), [](const Element& x) { return x.name == "action"; });
        QVERIFY(action != e.end());
        QCOMPARE(action->attributes.value("content").toString(), QStringLiteral("Details anzeigen"));
        QCOMPARE(action->attributes.value("arguments").toString(), QStringLiteral("job/17"));
        QCOMPARE(action->attributes.value("activationType").toString(), QStringLiteral("foreground"));
        QCOMPARE(action->attributes.value("hint-inputId").toString(), QStringLiteral("syncDetails"));
        const auto image = std::find_if(e.begin(), e.end(), [](const Element& x) { return x.name == "image"; });
        QVERIFY(image != e.end());
        QCOMPARE(image->attributes.value("src").toString(), QStringLiteral("file:///tmp/app_icon_1024.png"));
    }

    void activations() {
        // The one argument string fills both the action id and the payload. An empty argument
        // leaves both unset rather than holding an empty string.
        const NotificationResponse r = toastActivationResponse(QStringLiteral("job/17"), {{"syncDetails", "x"}});
        QCOMPARE(r.actionId, std::optional<QString>(QStringLiteral("job/17")));
        QCOMPARE(r.payload, r.actionId);
        QCOMPARE(r.input.value("syncDetails"), QStringLiteral("x"));
        const NotificationResponse empty = toastActivationResponse(QString(), {});
        QVERIFY(!empty.actionId && !empty.payload);
    }

    void serviceOverAPresenter() {
        QList<std::pair<int, QString>> shown;
        auto presenter = std::make_unique<FakePresenter>();
        presenter->shown = &shown;
        // Taken before the move below, since the unique_ptr is empty afterwards. It may be used
        // only while the service keeps the presenter alive.
        FakePresenter* raw = presenter.get();
        ToastNotificationService service(ToastSettings::fromBuild(), std::move(presenter));
        // Nothing was called in between, so the constructor itself must have run initialize() with
        // the settings checked next.
        QVERIFY(service.isInitialized());
        QCOMPARE(raw->settings.appName, QStringLiteral("Nuvora"));
        QCOMPARE(raw->settings.appUserModelId, QStringLiteral("Com.Tessaro.Nuvora"));
        QVERIFY(!raw->settings.activatorGuid.isEmpty());
        QVERIFY(QCoro::waitFor(service.show(sample())));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].first, 4);
        // The document is built a second time for the comparison, so toastXml must give the same
        // text for the same notification.
        QCOMPARE(shown[0].second, toastXml(sample()));
        QList<NotificationResponse> responses;
        QObject scope;  // the callback ends with this function, however it returns
        connect(&service, &NotificationService::responded, &scope,
                [&responses](const NotificationResponse& r) { responses << r; });
        // Plays the part of the system reporting a click. The count is checked right after, with
        // no event loop between, so the response must be signalled within this call.
        raw->onActivated(QStringLiteral("job/17"), {});
        QCOMPARE(responses.size(), 1);
        QCOMPARE(responses[0].payload, std::optional<QString>(QStringLiteral("job/17")));
    }

    void refusedSetUpShowsNothing() {
        QList<std::pair<int, QString>> shown;
        auto presenter = std::make_unique<FakePresenter>();
        presenter->shown = &shown;
        // Must be set before the service is built, because set-up happens in its constructor.
        presenter->accept = false;
        ToastNotificationService service(ToastSettings::fromBuild(), std::move(presenter));
        QVERIFY(!service.isInitialized());
        // After a refused set-up, show() still completes, but with false and without reaching the
        // presenter.
        QVERIFY(!QCoro::waitFor(service.show(sample())));
        QVERIFY(shown.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestToastNotifications)
#include "tst_toast_notifications.moc"
