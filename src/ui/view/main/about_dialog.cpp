/*
 * Builds the about dialog and the two dialogs reached from it, one on rclone and one on the
 * toolkit, and shows them through DialogHost. The make functions return a frame without a parent
 * and do not show it; showAboutDialog and the link callbacks do. A link is either a button that
 * paints itself as underlined text or a rich-text label with one anchor, and both run a callback
 * that opens a page or another dialog. The code reads texts, fonts and colours while it builds a
 * dialog, except the panel's surface colour, which the frame reads at each paint.
 */
#include "view/main/about_dialog.h"

#include "l10n/app_localizations.h"
#include "controller/embedded_rclone_manager.h"
#include "model/global.h"
#include "theme/app_theme.h"
#include "util/analytics/usage_data_collector.h"
#include "util/url_launcher.h"
#include "view/components/component_util.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_filled_button.h"
#include "view/components/dialog_host.h"
#include "view/main/main_menu_bar.h"
#include "view/main/window_frame.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtGlobal>

namespace {
const QString kRcloneDownloads = QStringLiteral("https://rclone.org/downloads/");
const QString kRcloneAuthorPage = QStringLiteral("https://www.craig-wood.com/nick/");
const QString kToolkitDocs = QStringLiteral("https://doc.qt.io/qt-6/");
const QString kToolkitLicenses = QStringLiteral("https://code.qt.io/cgit/qt/qtbase.git/tree/LICENSES");
// Shown as text in the toolkit notice; the addresses above are opened by links.
const QString kToolkitSource = QStringLiteral("https://download.qt.io/official_releases/qt/");

// The adjacent literals join into one string. It is read as Latin-1, so it must keep to that
// character set, and its blank lines reach the label as they are.
const char* kMitLicense =
    "Permission is hereby granted, free of charge, to any person obtaining a copy of this software and associated "
    "documentation files (the \"Software\"), to deal in the Software without restriction, including without "
    "limitation the rights to use, copy, modify, merge, publish, distribute, sublicense, and/or sell copies of the "
    "Software, and to permit persons to whom the Software is furnished to do so, subject to the following "
    "conditions:\n\n"
    "The above copyright notice and this permission notice shall be included in all copies or substantial portions "
    "of the Software.\n\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT LIMITED "
    "TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE "
    "AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF "
    "CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER "
    "DEALINGS IN THE SOFTWARE.";

// This macro and the next must expand to string literals, as QStringLiteral needs one. When either
// is empty, makeMainAboutDialog leaves out the line or link that uses it.
QString copyrightLine() { return QStringLiteral(NUVORA_COPYRIGHT); }
QString licenseAgreementAddress() { return QStringLiteral(NUVORA_EULA_URL); }

// An underlined link that runs `onTap` (it never shows the address as markup).
class LinkLabel : public QAbstractButton {
public:
    // QAbstractButton supplies the click and Space handling but draws nothing, so the class adds
    // its own size and painting. onTap must hold a function, as it is called without a test.
    LinkLabel(const QString& text, QColor color, std::function<void()> onTap, QWidget* parent = nullptr)
        : QAbstractButton(parent), m_color(color) {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        // Tab reaches the link, but a mouse click does not focus it, so the dotted frame does not
        // appear after a click.
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(text);
        // The font is stored on the widget so that sizeHint measures and paintEvent draws with the
        // same one.
        QFont f = AppTheme::current().font();
        f.setPixelSize(14);
        f.setUnderline(true);
        setFont(f);
        connect(this, &QAbstractButton::clicked, this, [cb = std::move(onTap)] { cb(); });
    }
    // Layouts need this, as the base class gives no size for the text. Example: a text 80 pixels
    // wide in a font 17 high gives 82 by 19.
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(text()) + 2, fm.height() + 2};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(m_color);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
        if (hasFocus()) {
            p.setPen(QPen(m_color, 1, Qt::DotLine));
            // drawRect paints its right and bottom lines one pixel past the given size, so the
            // rectangle is shrunk by one; otherwise those two lines would fall outside the widget.
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }

private:
    QColor m_color;
};

// Links in the theme's primary colour, which reads on the dialog's surface.
QColor linkBlue() { return AppTheme::current().primary; }

QLabel* text(const QString& s, int px = 14, QWidget* parent = nullptr) {
    QLabel* l = components::plainLabel(s, parent);
    QFont f = AppTheme::current().font();
    f.setPixelSize(px);
    l->setFont(f);
    l->setWordWrap(true);
    components::setTextColor(l, AppTheme::current().onSurface);
    return l;
}

// A sentence of our own with one link in it; `onLink` runs on a click of the link.
QLabel* sentenceWithLink(const QString& before, const QString& linkText, const QString& after,
                         std::function<void()> onLink, QWidget* parent) {
    // All three parts are escaped, since the label reads its text as markup and an ampersand or
    // angle bracket in a translation would be taken for part of it.
    auto esc = [](const QString& t) { return t.toHtmlEscaped(); };
    QLabel* l = new QLabel(parent);
    l->setTextFormat(Qt::RichText);
    l->setWordWrap(true);
    // QLabel emits linkActivated only while this is off; the href is a mere placeholder, so Qt
    // must not try to open it.
    l->setOpenExternalLinks(false);
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The arg call applies to the opening tag alone, since it binds before the plus signs; a
    // percent sign in the sentence or link text is left as it is.
    l->setText(esc(before) + QStringLiteral("<a href=\"link\" style=\"color: %1; text-decoration: underline;\">")
                                 .arg(linkBlue().name()) +
               esc(linkText) + QStringLiteral("</a>") + esc(after));
    QFont f = AppTheme::current().font();
    f.setPixelSize(14);
    l->setFont(f);
    components::setTextColor(l, AppTheme::current().onSurface);
    // The link's own target is ignored, as there is a single link to act on. The label is the
    // context, so the connection ends with it.
    QObject::connect(l, &QLabel::linkActivated, l, [cb = std::move(onLink)](const QString&) { cb(); });
    return l;
}

// The outlined panel the three dialogs are drawn on.
class AboutFrame : public QWidget {
public:
    AboutFrame(int width, QColor border) : m_border(border) {
        setFixedWidth(width);
        setAttribute(Qt::WA_StyledBackground, false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_border, 1));
        p.setBrush(AppTheme::current().surface);
        // The half-pixel inset centres the 1-pixel pen on whole pixels, which keeps the straight
        // edges sharp under antialiasing: at a width of 450 the outline runs from 0.5 to 449.5 and
        // fills the first and last columns.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    QColor m_border;
};

// A title strip in the secondary colour with a bold title.
QWidget* titleStrip(const QString& title, QWidget* parent) {
    auto* strip = new QWidget(parent);
    strip->setObjectName(QStringLiteral("titleStrip"));
    strip->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the background off the label inside. The 12-pixel radius must match
    // the corners AboutFrame draws, or the strip would stick out past them.
    strip->setStyleSheet(QStringLiteral("#titleStrip { background: %1; border-top-left-radius: 12px;"
                                        " border-top-right-radius: 12px; }")
                             .arg(AppTheme::current().secondary.name()));
    auto* l = new QHBoxLayout(strip);
    l->setContentsMargins(20, 14, 20, 14);
    QLabel* t = components::plainLabel(title, strip);
    t->setObjectName(QStringLiteral("dialogTitle"));
    QFont f = AppTheme::current().font();
    f.setPixelSize(18);
    f.setBold(true);
    t->setFont(f);
    components::setTextColor(t, AppTheme::current().onSecondary);
    l->addWidget(t);
    return strip;
}

// The row has no parent until the caller's layout takes it. The dialog is the connection's
// context, so the lambda cannot run after the dialog is deleted.
QWidget* closeRow(QWidget* dialog) {
    auto* row = new QWidget;
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(20, 8, 20, 16);
    l->addStretch(1);
    auto* close = new CustomTextButton(AppLocalizations::current().close(), row);
    close->setObjectName(QStringLiteral("closeButton"));
    QObject::connect(close, &QAbstractButton::clicked, dialog, [dialog] { DialogHost::instance().close(dialog); });
    l->addWidget(close);
    return row;
}

// The product banner: the program's mark and its name.
QWidget* banner(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("appBanner"));
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    auto* icon = new QLabel(w);
    icon->setPixmap(windowIconPixmap(48));
    icon->setFixedSize(48, 48);
    l->addWidget(icon);
    QLabel* name = components::plainLabel(QStringLiteral("Nuvora"), w);
    QFont f = AppTheme::current().font();
    f.setPixelSize(30);
    f.setBold(true);
    name->setFont(f);
    components::setTextColor(name, AppTheme::current().primary);
    l->addWidget(name, 0, Qt::AlignVCenter);
    return w;
}

// Leaves the dialog that holds the clicked link open.
void showOver(QWidget* dialog) { DialogHost::instance().show(dialog); }
} // namespace

namespace about {

// Used in titles and running text and, in lower case, in a usage event's name, so another value
// would also change that event.
const char* toolkitName() { return "Qt"; }

// The links sit in a scroll area while the bottom panel stays outside it, so the Close button
// there does not scroll away when the dialog is too low for the rest.
QWidget* makeMainAboutDialog() {
    const AppTheme& theme = AppTheme::current();
    auto* dialog = new AboutFrame(450, theme.secondary);
    dialog->setObjectName(QStringLiteral("aboutDialog"));
    dialog->setAccessibleName(AppLocalizations::current().about());
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(dialog);
    // Only a frame round controls that take the keys themselves: no Tab stop of
    // its own (a reader would hear an unnamed, unmarked stop between them); it
    // scrolls to the control the keys go to.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport would otherwise paint over the surface colour AboutFrame draws.
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(24, 20, 16, 0);
    col->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->addWidget(banner(body), 0, Qt::AlignBottom);
    top->addSpacing(8);
    QLabel* version = text(AppLocalizations::current().versionNumber(Global::appVersion()), 13, body);
    version->setObjectName(QStringLiteral("versionText"));
    version->setWordWrap(false);
    top->addWidget(version, 0, Qt::AlignBottom);
    top->addStretch(1);
    auto* cross = new CustomTextButton(QStringLiteral("✕"), body);
    cross->setObjectName(QStringLiteral("crossButton"));
    // The cross is only a symbol, so a screen reader and the tooltip get the word instead.
    cross->setAccessibleName(AppLocalizations::current().close());
    cross->setToolTip(AppLocalizations::current().close());
    QObject::connect(cross, &QAbstractButton::clicked, dialog, [dialog] { DialogHost::instance().close(dialog); });
    top->addWidget(cross, 0, Qt::AlignTop);
    col->addLayout(top);

    if (!copyrightLine().isEmpty()) {
        QLabel* copyright = text(copyrightLine(), 11, body);
        copyright->setObjectName(QStringLiteral("copyrightText"));
        copyright->setWordWrap(false);
        // A quieter grey that still reads on the panel in both themes.
        components::setTextColor(copyright, theme.dark ? QColor(0xBD, 0xBD, 0xBD) : QColor(0x5F, 0x5F, 0x5F));
        col->addWidget(copyright);
    }
    // The lambda asks which rclone is in use on the click, not while this dialog is built, so the
    // answer is current when the text is chosen.
    auto* aboutRclone = new LinkLabel(AppLocalizations::current().aboutRclone(), theme.onSurface, [] {
        showOver(makeAboutRcloneDialog(EmbeddedRcloneManager::instance().usesRcloneBesideProgram()));
    }, body);
    aboutRclone->setObjectName(QStringLiteral("aboutRcloneLink"));
    col->addWidget(aboutRclone, 0, Qt::AlignLeft);
    auto* aboutToolkit = new LinkLabel(AppLocalizations::current().aboutToolkit(QLatin1String(toolkitName())), theme.onSurface, [] {
        showOver(makeAboutToolkitDialog());
    }, body);
    aboutToolkit->setObjectName(QStringLiteral("aboutToolkitLink"));
    col->addWidget(aboutToolkit, 0, Qt::AlignLeft);
    col->addSpacing(12);
    scroll->setWidget(body);
    body->setAutoFillBackground(false); // setWidget turned it on: the panel shows through
    outer->addWidget(scroll, 1);

    // The bottom panel in the primary colour.
    auto* bottom = new QWidget(dialog);
    bottom->setObjectName(QStringLiteral("aboutBottom"));
    bottom->setAttribute(Qt::WA_StyledBackground);
    bottom->setStyleSheet(QStringLiteral("#aboutBottom { background: %1; border-bottom-left-radius: 12px;"
                                         " border-bottom-right-radius: 12px; }")
                              .arg(theme.primary.name()));
    auto* bcol = new QVBoxLayout(bottom);
    bcol->setContentsMargins(16, 10, 16, 14);
    if (!licenseAgreementAddress().isEmpty()) {
        auto* eula = new LinkLabel(AppLocalizations::current().endUserLicenseAgreement(), theme.onPrimary, [] {
            launchURL(licenseAgreementAddress());
        }, bottom);
        eula->setObjectName(QStringLiteral("eulaLink"));
        bcol->addWidget(eula, 0, Qt::AlignRight);
    }
    auto* close = new CustomFilledButton([dialog] { DialogHost::instance().close(dialog); },
                                         AppLocalizations::current().close(), bottom);
    close->setObjectName(QStringLiteral("closeButton"));
    bcol->addWidget(close, 0, Qt::AlignHCenter);
    outer->addWidget(bottom);
    return dialog;
}

// The shipped flag chooses only the opening sentence: true for an rclone beside the program, false
// for one from the system. The licence part is the same in both cases.
QWidget* makeAboutRcloneDialog(bool shipped) {
    auto* dialog = new AboutFrame(700, AppTheme::current().secondary);
    dialog->setObjectName(QStringLiteral("aboutRcloneDialog"));
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(titleStrip(AppLocalizations::current().aboutRclone(), dialog));
    auto* body = new QWidget(dialog);
    auto* b = new QVBoxLayout(body);
    b->setContentsMargins(20, 16, 20, 0);
    b->setSpacing(6);
    // The sentence in the language in force, the link wherever that language puts it.
    const AppLocalizations& t = AppLocalizations::current();
    // A control character that ordinary text does not contain marks the link's place. Example:
    // "See", the mark and "for more" split into the text before the link and the text after it.
    const QString marker = QStringLiteral("\u0001");
    const QString sentence = shipped ? t.rcloneDistributedAsIs(marker) : t.rcloneFromSystem(marker);
    const QStringList around = sentence.split(marker);
    // Unlike an index, value gives an empty string for a missing part, so a translation without
    // the marker still shows its sentence, with the link at the end.
    QLabel* lead = sentenceWithLink(around.value(0), t.rcloneHomePage(), around.value(1),
                                    [] { launchURL(kRcloneDownloads); }, body);
    lead->setObjectName(QStringLiteral("rcloneHomeLink"));
    b->addWidget(lead);
    QLabel* licensed = text(t.rcloneMitLicense() + u'\n', 14, body);
    licensed->setObjectName(QStringLiteral("rcloneLicenseLead"));
    b->addWidget(licensed);
    auto* box = new QWidget(body);
    box->setObjectName(QStringLiteral("licenseBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#licenseBox { border: 1px solid %1; border-radius: 6px; }")
                           .arg(AppTheme::current().divider.name()));
    auto* bl = new QVBoxLayout(box);
    QLabel* author = sentenceWithLink(QStringLiteral("Copyright (C) 2012 by Nick Craig-Wood "), kRcloneAuthorPage,
                                      QString(), [] { launchURL(kRcloneAuthorPage); }, box);
    author->setObjectName(QStringLiteral("rcloneAuthorLink"));
    bl->addWidget(author);
    QLabel* mit = text(QString::fromLatin1(kMitLicense), 12, box);
    mit->setObjectName(QStringLiteral("mitLicenseText"));
    mit->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bl->addWidget(mit);
    b->addWidget(box);
    col->addWidget(body);
    col->addWidget(closeRow(dialog));
    return dialog;
}

QWidget* makeAboutToolkitDialog() {
    const QString name = QLatin1String(toolkitName());
    auto* dialog = new AboutFrame(600, AppTheme::current().secondary);
    dialog->setObjectName(QStringLiteral("aboutToolkitDialog"));
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(titleStrip(AppLocalizations::current().aboutToolkit(name), dialog));
    auto* body = new QWidget(dialog);
    auto* b = new QVBoxLayout(body);
    b->setContentsMargins(20, 16, 20, 0);
    b->setSpacing(8);
    // qVersion gives the version of the Qt libraries loaded at run time, not the one compiled
    // against; the two can differ, as the libraries are linked dynamically and may be replaced.
    QLabel* version = text(name + QStringLiteral(" version ") + QString::fromLatin1(qVersion()), 14, body);
    version->setObjectName(QStringLiteral("toolkitVersion"));
    b->addWidget(version);
    QLabel* docs = sentenceWithLink(QStringLiteral("This framework is used without changes with the version stated "
                                                   "in the development page ("),
                                    kToolkitDocs, QStringLiteral(")."), [name] {
        // The name is captured by value, as the click comes after this function has returned. With
        // "Qt" the event is click_view_qt_docs.
        UsageDataCollector::instance().logEvent(QStringLiteral("click_view_") + name.toLower() + QStringLiteral("_docs"));
        launchURL(kToolkitDocs);
    }, body);
    docs->setObjectName(QStringLiteral("toolkitDocsLink"));
    b->addWidget(docs);
    // The source address is part of the text rather than a link; the selection flag set below lets
    // the user copy it.
    QLabel* notice = text(name + QStringLiteral(" is licensed under the GNU Lesser General Public License version 3 "
                          "(LGPL-3.0-only). Nuvora uses the ") + name +
                          QStringLiteral(" libraries unmodified and links to them dynamically: you may replace them "
                          "with your own build of the same version. The ") + name +
                          QStringLiteral(" source code is available from ") + kToolkitSource +
                          QStringLiteral(". ") + name +
                          QStringLiteral(" is a trademark of The Qt Company Ltd."), 13, body);
    notice->setObjectName(QStringLiteral("toolkitNotice"));
    notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    b->addWidget(notice);
    auto* licenses = new LinkLabel(AppLocalizations::current().viewLicenses(), linkBlue(), [] {
        UsageDataCollector::instance().logEvent(QStringLiteral("click_view_licenses"));
        launchURL(kToolkitLicenses);
    }, body);
    licenses->setObjectName(QStringLiteral("viewLicensesLink"));
    b->addWidget(licenses, 0, Qt::AlignLeft);
    col->addWidget(body);
    col->addWidget(closeRow(dialog));
    return dialog;
}

} // namespace about

// Each call builds a new dialog, so the language and theme in force at that moment apply.
void showAboutDialog() { DialogHost::instance().show(about::makeMainAboutDialog()); }
