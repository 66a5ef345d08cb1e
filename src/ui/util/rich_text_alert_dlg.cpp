#include "util/rich_text_alert_dlg.h"

#include "model/global.h"
#include "theme/app_theme.h"
#include "util/alert_provider.h"
#include "util/ui_texts.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"

#include <QAbstractTextDocumentLayout>
#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <memory>

QTextEdit* makeRichTextView(const QList<AnsiSpan>& spans) {
    const AppTheme& t = AppTheme::current();
    auto* view = new QTextEdit;
    view->setObjectName(QStringLiteral("richText"));
    view->setReadOnly(true);
    view->setAcceptRichText(false);
    view->setFrameShape(QFrame::NoFrame);
    view->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; padding: 0; }"));
    view->viewport()->setAutoFillBackground(false);
    QPalette p = view->palette();
    p.setColor(QPalette::Text, t.onSecondary);
    view->setPalette(p);
    QFont f = t.font();
    f.setPixelSize(14);
    view->document()->setDefaultFont(f);
    view->document()->setDocumentMargin(0);
    QTextCursor cursor(view->document());
    for (const AnsiSpan& s : spans) {
        QTextCharFormat format;
        format.setForeground(QColor::fromRgba(s.foreground));
        if (qAlpha(s.background) != 0)
            format.setBackground(QColor::fromRgba(s.background));
        cursor.insertText(s.text, format); // inserted as text: nothing in it is read as markup
    }
    // As tall as the text, up to a limit; wider texts wrap.
    view->document()->setTextWidth(560);
    const int height = int(view->document()->size().height()) + 4;
    view->setFixedWidth(560 + view->verticalScrollBar()->sizeHint().width());
    view->setFixedHeight(std::clamp(height, 24, 420));
    return view;
}

void showRichTextDialog(const QList<AnsiSpan>& spans) {
    auto* ok = new CustomTextButton(uiText::ok());
    ok->setObjectName(QStringLiteral("okButton"));
    auto* d = new CustomDialog(uiText::notice(), makeRichTextView(spans), {ok});
    d->setFrame(CustomDialog::Frame::Alert);
    d->setObjectName(QStringLiteral("richTextDialog"));
    QObject::connect(ok, &QAbstractButton::clicked, d, [d] { DialogHost::instance().close(d, true); });
    DialogHost::setDefaultButton(ok); // Return in the text closes the notice
    DialogHost::instance().show(d);
}

void installAlertPresenter() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    AlertNotifier& alerts = AlertNotifier::instance();
    auto present = [&alerts] {
        if (!alerts.state().show)
            return;
        // After the current event, as a frame would: then parse, show, and take it.
        QTimer::singleShot(0, &alerts, [&alerts] {
            if (!alerts.state().show)
                return;
            AnsiParser parser(Global::brightness() == Brightness::Dark, AppTheme::current().onSecondary.rgba());
            parser.parse(alerts.state().message);
            showRichTextDialog(parser.spans());
            alerts.clearAlert(); // the next waiting alert, if any, follows
        });
    };
    QObject::connect(&alerts, &AlertNotifier::changed, &alerts, present);
    present(); // alerts posted before there was a window to show them

}
