/*
 * Inspects a shown window, or the dialog open in it, for things a user could not read, and returns
 * them as lines of text; an empty list means nothing was found. The window is drawn once into a
 * picture, then each visible widget is sent to the check for its type, which compares sizes, looks
 * for English texts in a German window and measures colours in that picture. A walk over the
 * accessibility tree then looks for controls without a name. Geometry is read live while colours
 * come from the picture, so the window must not change during a run. Menus and single areas are
 * measured by free functions that share the same colour arithmetic.
 */
#include "support/ui/view_checks.h"

#include "l10n/app_localizations.h"
#include "view/components/dialog_host.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QItemDelegate>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace uitest {

namespace {

// Turns one 0–255 colour component into linear light, from 0 to 1, as the sRGB curve has it. Up to
// 10 (10 / 255 = 0.0392) the straight part applies, from 11 on the power curve.
double channel(int v) {
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The three weights add up to 1, so black gives 0 and white gives 1. The alpha of the colour plays
// no part.
double luminance(QRgb c) {
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// The order of the two colours does not matter, as the lighter one goes on top. The result runs
// from 1 (equal colours) to 21 (white and black: 1.05 / 0.05).
double ratio(QRgb a, QRgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// An area of a picture: its most common colour (the background) and the best
// contrast any colour in it has against that.
std::pair<QRgb, double> areaContrast(const QImage& picture, const QRect& area) {
    // The area must lie inside the picture and the picture must have 32 bits a pixel, since the
    // lines are read as raw QRgb values without a check. An empty area counts nothing and comes
    // back as contrast 1.0.
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        // The alpha byte is set to full, so that pixels differing only there count as one colour.
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[line[x] | 0xFF000000u];
    }
    QRgb background = 0;
    // Starting below zero lets the first colour win at once. On a tie the colour met first in the
    // hash stays, so two equally common colours give no fixed background.
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    // Smoothed edges of letters are blends nearer to the background, so the maximum finds the full
    // colour of the text. It also takes in anything else drawn in the area, which is why callers
    // cut frames and neighbouring text away first.
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, ratio(it.key(), background));
    return {background, best};
}

// Names a widget by itself and up to three parents, outermost first, such as "QWidget#page >
// QLabel#title", so that a finding can be traced to its place.
QString describe(const QWidget* w) {
    QStringList path;
    for (const QWidget* p = w; p && path.size() < 4; p = p->parentWidget()) {
        QString part = QString::fromLatin1(p->metaObject()->className());
        if (!p->objectName().isEmpty())
            part += u'#' + p->objectName();
        path.prepend(part);
    }
    return path.join(QStringLiteral(" > "));
}

// Text with markup is laid out as a document and read back, so that comparisons see what is shown
// and not the tags. Text that does not look like markup comes back unchanged.
QString plainText(const QString& text) {
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument doc;
    doc.setHtml(text);
    return doc.toPlainText();
}

// A doubled "&" stands for a real one and is parked as \x01 while the single ones are removed.
// "Save && &Quit" becomes "Save \x01 &Quit", then "Save \x01 Quit", then "Save & Quit".
QString withoutMnemonic(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// Whether `w` is scrolled content: inside the viewport of a scroll area below `scope`.
bool insideViewport(const QWidget* w, const QWidget* scope) {
    // Each parent is tested for being the viewport of the scroll area above it. Parts of a scroll
    // area beside its viewport, such as its scroll bars, therefore do not count as scrolled
    // content. A scope that is itself a scroll area still counts for what lies in its viewport.
    for (const QWidget* p = w->parentWidget(); p && p != scope; p = p->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
        if (area && area->viewport() == p)
            return true;
    }
    return false;
}

// A name in the skip list covers the widget that bears it and all that is inside it. The scope's
// own name is not looked at, so the scope cannot be skipped.
bool skipped(const QWidget* w, const QWidget* scope, const ReadableOptions& o) {
    for (const QWidget* p = w; p && p != scope; p = p->parentWidget())
        if (!p->objectName().isEmpty() && o.skipObjectNames.contains(p->objectName()))
            return true;
    return false;
}

// English texts of the keys whose German text differs (messages without parameters).
const QSet<QString>& englishOnlyTexts() {
    // Built on first use and kept for the rest of the run; both languages are looked up by name,
    // so it does not depend on the language in force at that moment.
    static const QSet<QString> texts = [] {
        QSet<QString> out;
        const AppLocalizations& en = AppLocalizations::lookup(QLocale(QStringLiteral("en")));
        const AppLocalizations& de = AppLocalizations::lookup(QLocale(QStringLiteral("de")));
        for (int i = 0; i < AppLocalizations::kKeyCount; ++i) {
            const auto key = static_cast<AppLocalizations::Key>(i);
            // A message with parameters or plural forms is shown with its values filled in, so its
            // raw text would not match what a widget shows.
            if (AppLocalizations::paramCount(key) > 0 || AppLocalizations::isPlural(key))
                continue;
            // The language list names English in its own word in every window.
            if (key == AppLocalizations::Key::languageEnglish)
                continue;
            const QString e = en.textOf(key).trimmed();
            // Words spelled alike in both languages are left out, or a correct German window would
            // be reported for them. Both sides are trimmed because leftover() trims what it looks
            // up.
            if (!e.isEmpty() && e != de.textOf(key).trimmed())
                out.insert(e);
        }
        return out;
    }();
    return texts;
}

// One inspection of one window: the constructor fixes the scope, the language and the picture, and
// run() collects the findings. Checks add to m_problems and go on, so one run reports all it meets
// and not just the first.
class Checker {
public:
    Checker(QWidget* window, const ReadableOptions& o) : m_window(window), m_o(o) {
        m_scope = window;
        // With a dialog open inside the window only the dialog is inspected, as what lies behind
        // it is covered. The picture is still of the whole window, so positions are mapped to
        // m_window for colours and to m_scope for fit.
        if (QWidget* top = DialogHost::instance().topDialog(); top && window->isAncestorOf(top))
            m_scope = top;
        m_german = AppLocalizations::current().localeName() == QLatin1String("de");
        // RGB32 is the layout areaContrast() reads. Without the contrast option the picture stays
        // null, and mark(), inputFill() and contrast() return at once on that.
        if (m_o.contrast)
            m_picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Widget coordinates times this ratio give picture pixels: at 2.0 a point at (10, 5) is
        // found at (20, 10).
        m_dpr = m_picture.isNull() ? 1.0 : m_picture.devicePixelRatio();
    }

    QStringList run() {
        if (m_scope != m_window && m_o.outside) {
            // The dialog's own fit is tested here because check() leaves the scope out of its
            // test. One pixel over on each side is let pass.
            const QRect r(m_scope->mapTo(m_window, QPoint(0, 0)), m_scope->size());
            if (!m_window->rect().adjusted(-1, -1, 1, 1).contains(r))
                add(m_scope, QStringLiteral("dialog %1 does not fit its window %2")
                                 .arg(rectText(r), rectText(m_window->rect())));
        }
        // findChildren() goes down all levels but does not return the scope itself, which may be a
        // label or a view of its own, so it is put in front.
        QList<QWidget*> widgets = m_scope->findChildren<QWidget*>();
        widgets.prepend(m_scope);
        for (QWidget* w : widgets) {
            // A child that is a window of its own, such as a popup, is not part of this window's
            // picture and its position says nothing about fit here.
            if (!w->isVisible() || w->width() <= 0 || w->height() <= 0 || w->window() != m_window->window())
                continue;
            // A widget scrolled out of sight or fully covered has an empty visible region;
            // measuring it would read the colours of whatever is drawn there instead.
            if (w->visibleRegion().isEmpty() || skipped(w, m_scope, m_o))
                continue;
            check(w);
        }
        // Runs after the widget checks and from the scope down, since it follows the accessibility
        // tree, which also holds parts that are no widgets.
        if (m_o.accessibleNames)
            checkAccessible();
        return m_problems;
    }

private:
    static QString rectText(const QRect& r) {
        return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }

    // The same finding on the same widget is listed once. Two cells of a view with the same text
    // and the same fault thus give one line.
    void add(const QWidget* w, const QString& what) {
        const QString line = describe(w) + QStringLiteral(": ") + what;
        if (!m_problems.contains(line))
            m_problems << line;
    }

    // Picks the check by type; the first cast that fits wins, so order matters. QHeaderView is
    // itself a QAbstractItemView and has to be tried before it, or headers would be read as cells.
    void check(QWidget* w) {
        if (m_o.outside && w->objectName() == QLatin1String("dialogBody"))
            checkDialogBody(qobject_cast<QAbstractScrollArea*>(w));
        // Content of a scroll area may rightly be larger than what is shown, so only widgets
        // outside a viewport have to lie within the scope.
        if (m_o.outside && w != m_scope && !insideViewport(w, m_scope)) {
            const QRect r(w->mapTo(m_scope, QPoint(0, 0)), w->size());
            if (!m_scope->rect().adjusted(-1, -1, 1, 1).contains(r))
                add(w, QStringLiteral("lies outside its window: %1 in %2").arg(rectText(r), rectText(m_scope->rect())));
        }
        if (auto* label = qobject_cast<QLabel*>(w)) {
            checkLabel(label);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            checkButton(button);
            checkButtonMarks(button);
        } else if (auto* header = qobject_cast<QHeaderView*>(w)) {
            checkHeader(header);
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            checkTabs(tabs);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // The placeholder is compared even while the field holds text, as it would show once
            // the field is emptied. Only entered text is measured for contrast.
            leftover(edit, edit->placeholderText());
            // The inset of 2 px keeps the frame out of the area: a strong frame colour would
            // otherwise pass for the text's contrast.
            if (!edit->text().isEmpty() && edit->isEnabled())
                contrast(edit, edit->rect().adjusted(2, 2, -2, -2), edit->text());
            if (edit->isEnabled())
                inputFill(edit);
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // Only the entry shown in the closed box is looked at, not the others in its list.
            leftover(combo, combo->currentText());
            if (!combo->currentText().isEmpty() && combo->isEnabled())
                contrast(combo, combo->rect().adjusted(2, 2, -2, -2), combo->currentText());
        } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            checkItems(view);
        }
    }

    // A dialog's body scrolls only when the window has no room for all of it: one
    // that scrolls in a window with room to spare hides part of the dialog for nothing.
    void checkDialogBody(QAbstractScrollArea* body) {
        // A dialog shown as a window of its own is as high as the test made it.
        if (!body || m_scope == m_window || !body->verticalScrollBar()->isVisible())
            return;
        // The end of the scroll range is the height that does not fit. A 500 px dialog hiding 120
        // px would need 620 px: in a 700 px window this is reported, in a 600 px window the
        // scrolling is needed.
        const int hidden = body->verticalScrollBar()->maximum();
        // A pixel or two of rounding is nothing a user sees.
        if (hidden > 2 && m_scope->height() + hidden <= m_window->height())
            add(body, QStringLiteral("the dialog scrolls %1 px of its body out of sight although the window "
                                     "has room for it (dialog %2 px high, window %3 px)")
                          .arg(hidden).arg(m_scope->height()).arg(m_window->height()));
    }

    void checkLabel(QLabel* label) {
        if (label->text().isEmpty() || !label->pixmap().isNull())
            return;
        // A label set to plain text shows tags as they are typed, so its text is taken as it
        // stands; for other formats markup is resolved first.
        const QString text = label->textFormat() == Qt::PlainText ? label->text() : plainText(label->text());
        if (text.trimmed().isEmpty())
            return;
        leftover(label, text);
        // The area the text is drawn in: inside the frame and the label's own margin. Widths and
        // text positions are judged against it, not against the whole label.
        const QRect cr = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                        -label->margin());
        if (m_o.clipping && !elidedOnPurpose(label, text)) {
            if (label->wordWrap()) {
                // heightForWidth() takes and gives sizes of the whole label with its margins, so
                // it is compared with the full height and not with the inner area.
                const int needed = label->heightForWidth(label->width());
                if (needed > label->height() + 1)
                    add(label, QStringLiteral("text \"%1\" is cut off: needs %2 px height, has %3")
                                   .arg(text.left(60)).arg(needed).arg(label->height()));
            } else {
                // Without wrapping the width decides. Markup has to be laid out to know its width,
                // as bold or larger parts are wider than the label's font says.
                int needed = 0;
                if (Qt::mightBeRichText(label->text()) && label->textFormat() != Qt::PlainText) {
                    QTextDocument doc;
                    doc.setDefaultFont(label->font());
                    // A document has a margin of its own by default, which would be added to the
                    // width and report labels that fit.
                    doc.setDocumentMargin(0);
                    doc.setHtml(label->text());
                    needed = static_cast<int>(std::ceil(doc.idealWidth()));
                } else {
                    // Lines are measured one by one and the widest counts; measured as one string,
                    // their widths would add up.
                    const QFontMetrics fm(label->font());
                    for (const QString& line : text.split(u'\n'))
                        needed = std::max(needed, fm.horizontalAdvance(line));
                }
                if (needed > cr.width() + 1)
                    add(label, QStringLiteral("text \"%1\" is cut off: needs %2 px, has %3")
                                   .arg(text.left(60)).arg(needed).arg(cr.width()));
                else
                    cutBySideways(label, cr, needed, text);
            }
        }
        // Disabled labels are not measured for contrast; the same holds for the other widgets and
        // cells.
        if (label->isEnabled())
            contrast(label, cr, text);
    }

    // A label wide enough for its text can still run past the side of the scroll
    // area it is in: where that area does not scroll sideways, the rest is never seen.
    void cutBySideways(QLabel* label, const QRect& cr, int needed, const QString& text) {
        // Finds the nearest scroll area around the label within the scope; the loop ends at the
        // first viewport it meets.
        const QAbstractScrollArea* area = nullptr;
        for (const QWidget* p = label->parentWidget(); p && p != m_scope && !area; p = p->parentWidget())
            if (auto* a = qobject_cast<const QAbstractScrollArea*>(p->parentWidget()); a && a->viewport() == p)
                area = a;
        // With the sideways scroll bar showing, the user can reach the rest of the text.
        if (!area || area->horizontalScrollBar()->isVisible())
            return;
        // Resolves the alignment for the layout direction: in a right-to-left layout a label
        // aligned to the left by default draws its text at the right.
        const Qt::Alignment align = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
        // Works out where the text starts inside the label. With an inner area from 0 to 199 and
        // 80 px of text this is 0 at the left, 120 at the right (199 + 1 - 80) and 60 in the
        // centre.
        int start = cr.left();
        if (align & Qt::AlignRight)
            start = cr.right() + 1 - needed;
        else if (align & Qt::AlignHCenter)
            start = cr.left() + (cr.width() - needed) / 2;
        // The viewport is brought into the label's coordinates, so both ends of the text can be
        // compared with it. Only the text's own extent counts: an empty part of a wide label may
        // run past the edge. One pixel on either side is let pass.
        const QRect seen(label->mapFrom(area->viewport(), QPoint(0, 0)), area->viewport()->size());
        if (start < seen.left() - 1 || start + needed > seen.right() + 2)
            add(label, QStringLiteral("text \"%1\" runs past the side of its scroll area: shown %2..%3 px of %4..%5")
                           .arg(text.left(60)).arg(seen.left()).arg(seen.right() + 1).arg(start).arg(start + needed));
    }

    void checkButton(QAbstractButton* button) {
        const QString text = withoutMnemonic(button->text());
        if (text.trimmed().isEmpty())
            return;
        leftover(button, text);
        if (m_o.clipping && !elidedOnPurpose(button, text)) {
            int needed = 0;
            if (qobject_cast<QPushButton*>(button) || qobject_cast<QCheckBox*>(button) ||
                qobject_cast<QRadioButton*>(button) || qobject_cast<QToolButton*>(button)) {
                // The size hint of these classes covers the indicator, the icon and the padding as
                // well as the text, so it tells more than the text's width alone.
                needed = button->sizeHint().width();
            } else {
                // For other button classes the bare text is the least width that must be there,
                // whatever else they paint.
                needed = QFontMetrics(button->font()).horizontalAdvance(text);
            }
            if (needed > button->width() + 1)
                add(button, QStringLiteral("text \"%1\" is cut off: needs %2 px, has %3")
                                .arg(text.left(60)).arg(needed).arg(button->width()));
        }
        if (button->isEnabled())
            contrast(button, button->rect(), text);
    }

    // The marks of a button: the box (and, ticked, the check mark) of a check
    // box or radio button; the icon of a button that shows no text.
    void checkButtonMarks(QAbstractButton* button) {
        if (!m_o.marks || !button->isEnabled())
            return;
        auto* check = qobject_cast<QCheckBox*>(button);
        auto* radio = qobject_cast<QRadioButton*>(button);
        if (check || radio) {
            // Describes the button to its style, which alone knows where the box is drawn. The
            // button's own initStyleOption() is protected, so the fields are filled in here.
            QStyleOptionButton opt;
            opt.initFrom(button);
            opt.text = button->text();
            opt.state |= button->isChecked() ? QStyle::State_On : QStyle::State_Off;
            const QRect box = button->style()->subElementRect(
                check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &opt, button);
            // A box this small has no inside left once 3 px are taken off each side.
            if (box.width() < 6 || box.height() < 6)
                return;
            // The box against what is round it, and a tick against the box's fill.
            mark(button, box.adjusted(-3, -3, 3, 3).intersected(button->rect()), QStringLiteral("box"));
            // Only the inside of the box is measured, as its outline would otherwise pass for the
            // tick. An 18 px box leaves 12 × 12 px.
            if (button->isChecked())
                mark(button, box.adjusted(3, 3, -3, -3), QStringLiteral("check mark"));
            return;
        }
        if (!withoutMnemonic(button->text()).trimmed().isEmpty())
            return;
        // An icon-only button: its icon where it has one, else what it paints.
        QRect area = button->rect();
        if (!button->icon().isNull()) {
            // The icon is taken to stand in the middle of the button, with 3 px around it for the
            // ground: a 16 px icon gives a 22 px square. Without that ring an icon filling its
            // whole square in one colour would have nothing to be compared with.
            const QSize icon = button->iconSize().boundedTo(button->size());
            area = QRect(QPoint(0, 0), icon);
            area.moveCenter(button->rect().center());
            area = area.adjusted(-3, -3, 3, 3).intersected(button->rect());
        }
        mark(button, area, QStringLiteral("icon"));
    }

    // The titles are painted by the header and are no widgets, so they are read from the model and
    // placed by the section geometry.
    void checkHeader(QHeaderView* header) {
        QAbstractItemModel* model = header->model();
        if (!model)
            return;
        const int count = header->count();
        const QFontMetrics fm(header->font());
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int i = 0; i < count; ++i) {
            if (header->isSectionHidden(i) || header->sectionSize(i) <= 0)
                continue;
            const QString text =
                model->headerData(i, header->orientation(), Qt::DisplayRole).toString();
            if (text.trimmed().isEmpty())
                continue;
            leftover(header, text);
            // This position already takes scrolling into account. Sections scrolled out of view
            // become empty when cut to the viewport and are passed over.
            const int pos = header->sectionViewportPosition(i);
            QRect section = header->orientation() == Qt::Horizontal
                                ? QRect(pos, 0, header->sectionSize(i), header->height())
                                : QRect(0, pos, header->width(), header->sectionSize(i));
            section = section.intersected(header->viewport()->rect());
            if (section.isEmpty())
                continue;
            // A column with a tooltip may be cut off, as the tooltip is taken to give the full
            // title. Titles of a vertical header are not measured for width.
            if (m_o.clipping && header->orientation() == Qt::Horizontal &&
                model->headerData(i, header->orientation(), Qt::ToolTipRole).toString().isEmpty()) {
                // A title on more lines is as wide as its widest line.
                int widest = 0;
                for (const QString& line : text.split(u'\n'))
                    widest = std::max(widest, fm.horizontalAdvance(line));
                // With 70 px of text and a margin of 4 the title needs 78 px; a sort mark of 12 px
                // brings it to 78 + 12 + 4 = 94, too much for a 90 px column that would do without
                // the mark.
                int needed = widest + 2 * margin;
                if (header->isSortIndicatorShown() && header->sortIndicatorSection() == i)
                    needed += header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + margin;
                if (needed > header->sectionSize(i) + 1)
                    add(header, QStringLiteral("column \"%1\" is cut off: needs %2 px, has %3")
                                    .arg(text).arg(needed).arg(header->sectionSize(i)));
            }
            // The section is in viewport coordinates and contrast() expects those of the header,
            // hence the shift.
            contrast(header, section.translated(header->viewport()->mapTo(header, QPoint(0, 0))), text);
        }
    }

    void checkTabs(QTabBar* tabs) {
        const QFontMetrics fm(tabs->font());
        // The style's padding on both sides of a tab's text. Half of it may be used up before a
        // text counts as cut off: with 24 px of padding a 100 px tab takes up to 88 px of text. A
        // tab with a tooltip is exempt.
        const int space = tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
        for (int i = 0; i < tabs->count(); ++i) {
            const QString text = withoutMnemonic(tabs->tabText(i));
            if (text.trimmed().isEmpty() || !tabs->isTabVisible(i))
                continue;
            leftover(tabs, text);
            const QRect r = tabs->tabRect(i);
            if (m_o.clipping && tabs->tabToolTip(i).isEmpty() && fm.horizontalAdvance(text) > r.width() - space / 2)
                add(tabs, QStringLiteral("tab \"%1\" is cut off: needs %2 px, has %3")
                              .arg(text).arg(fm.horizontalAdvance(text)).arg(r.width()));
            if (tabs->isTabEnabled(i))
                contrast(tabs, r.intersected(tabs->rect()), text);
        }
    }

    // Cells are painted by the view, so they are read from the model and placed with visualRect().
    // Rows are followed from the top one in sight until one starts below the visible part.
    void checkItems(QAbstractItemView* view) {
        QAbstractItemModel* model = view->model();
        if (!model)
            return;
        QWidget* viewport = view->viewport();
        // What of the viewport a user sees: a view inside a scroll area may be cut by it.
        const QRect visible = viewport->visibleRegion().boundingRect().intersected(viewport->rect());
        if (visible.isEmpty())
            return;
        // Bounds the work on large views. The limit is tested before each row, so a row once begun
        // is finished: with three measured cells a row it stops after row 67, at 201.
        int seen = 0;
        // Where a view draws its cells in the usual way, its icons are found too.
        QAbstractItemDelegate* delegate = view->itemDelegate();
        // The exact class is compared, not the base: a subclass may paint its cells in its own
        // way, and then the places assumed for icons and check boxes would not hold.
        const bool plainDelegate = delegate && (delegate->metaObject() == &QStyledItemDelegate::staticMetaObject ||
                                                delegate->metaObject() == &QItemDelegate::staticMetaObject);
        // The rows drawn at the top of the view, one level deep, are enough to judge the colours.
        const QModelIndex first = view->indexAt(QPoint(1, 1));
        // In a scrolled tree the top row may lie deep in a branch; its siblings are then the rows
        // looked at. With no row at that point the search starts at row 0 of the view's root.
        const QModelIndex parent = first.isValid() ? first.parent() : view->rootIndex();
        const int rows = model->rowCount(parent);
        const int columns = model->columnCount(parent);
        for (int row = first.isValid() ? first.row() : 0; row < rows && seen < 200; ++row) {
            if (view->visualRect(model->index(row, 0, parent)).top() > visible.bottom())
                break;
            for (int col = 0; col < columns; ++col) {
                const QModelIndex index = model->index(row, col, parent);
                const QRect cell = view->visualRect(index);
                const QRect r = cell.intersected(visible);
                // A row scrolled half out of sight shows too little of its text to measure.
                if (r.isEmpty() || r.height() * 2 < cell.height())
                    continue;
                ++seen;
                const QString text = model->data(index, Qt::DisplayRole).toString();
                // itemCheck() gets the whole cell as well as the visible part, because the style
                // places the box by the full cell; a cut one would shift it.
                if (plainDelegate && (model->flags(index) & Qt::ItemIsEnabled)) {
                    itemIcon(view, index, r, text);
                    itemCheck(view, index, cell, r);
                }
                if (text.trimmed().isEmpty())
                    continue;
                leftover(view, text);
                if (model->flags(index) & Qt::ItemIsEnabled)
                    contrast(view, r.translated(viewport->mapTo(view, QPoint(0, 0))), text);
            }
        }
    }

    // The icon of a cell drawn by a plain delegate: the whole cell when it has
    // no text, else its start (where the icon stands before the text).
    void itemIcon(QAbstractItemView* view, const QModelIndex& index, const QRect& shown, const QString& text) {
        if (!m_o.marks)
            return;
        const QVariant decoration = index.data(Qt::DecorationRole);
        // A null icon or pixmap draws nothing and counts as none.
        const bool hasIcon = (decoration.canConvert<QIcon>() && !decoration.value<QIcon>().isNull()) ||
                             (decoration.canConvert<QPixmap>() && !decoration.value<QPixmap>().isNull());
        if (!hasIcon)
            return;
        QRect area = shown;
        if (!text.trimmed().isEmpty()) {
            // A view with no icon size set returns an invalid size; 16 px is assumed then.
            QSize icon = view->iconSize();
            if (!icon.isValid())
                icon = QSize(16, 16);
            // Limits the area to the icon and 6 px more, 22 px for a 16 px icon. With the text
            // inside the area its strong contrast would hide a pale icon.
            area.setWidth(std::min(area.width(), icon.width() + 6));
        }
        const QPoint offset = view->viewport()->mapTo(view, QPoint(0, 0));
        mark(view, area.translated(offset), QStringLiteral("icon of row %1").arg(index.row()));
    }

    // The check box of a checkable cell drawn by a plain delegate (the style
    // draws it where it says): its box against the row round it and, ticked,
    // the tick against the box's fill.
    void itemCheck(QAbstractItemView* view, const QModelIndex& index, const QRect& cell, const QRect& shown) {
        if (!m_o.marks || !(index.flags() & Qt::ItemIsUserCheckable))
            return;
        // A cell may be flagged as checkable and still have no state; without one no box is drawn.
        const QVariant state = index.data(Qt::CheckStateRole);
        if (!state.isValid())
            return;
        // The style works out the box from this description of the cell, so it has to hold what
        // affects the layout: the cell, its text and the icon size.
        QStyleOptionViewItem opt;
        opt.initFrom(view->viewport());
        opt.rect = cell;
        opt.index = index;
        opt.features |= QStyleOptionViewItem::HasCheckIndicator;
        opt.checkState = static_cast<Qt::CheckState>(state.toInt());
        opt.text = index.data(Qt::DisplayRole).toString();
        if (!opt.text.isEmpty())
            opt.features |= QStyleOptionViewItem::HasDisplay;
        opt.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
        if (view->selectionModel() && view->selectionModel()->isSelected(index))
            opt.state |= QStyle::State_Selected;
        const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, view);
        if (box.width() < 6 || box.height() < 6)
            return;
        // A row lower than its box cuts the box's top and bottom edges: the
        // boxes of the rows run together into one column.
        if (box.top() < cell.top() || box.bottom() > cell.bottom()) {
            add(view, QStringLiteral("check box of row \"%1\" (%2 high) is cut by its row (%3 high)")
                          .arg(opt.text).arg(box.height()).arg(cell.height()));
            return;
        }
        const QPoint offset = view->viewport()->mapTo(view, QPoint(0, 0));
        // The ring around the box is cut to the visible cell, so that the colours of neighbouring
        // rows do not count as its ground.
        const QRect ring = box.adjusted(-3, -3, 3, 3).intersected(shown);
        mark(view, ring.translated(offset), QStringLiteral("check box of row \"%1\"").arg(opt.text));
        if (opt.checkState == Qt::Checked)
            mark(view, box.adjusted(3, 3, -3, -3).translated(offset),
                 QStringLiteral("check mark of row \"%1\"").arg(opt.text));
    }

    // Where `shown` (widget coordinates) lies in the window's picture, in pixels.
    QRect pictureArea(QWidget* w, const QRect& shown) const {
        // Cut to the window first, then scaled and cut to the picture, so that areaContrast()
        // stays inside it. Fractions are dropped: at a ratio of 1.5 a 21 × 9 area at (11, 7)
        // becomes 31 × 13 at (16, 10). The result may be empty, so callers test its size.
        const QRect inWindow(w->mapTo(m_window, shown.topLeft()), shown.size());
        const QRect clipped = inWindow.intersected(m_window->rect());
        const QRect px(QPoint(static_cast<int>(clipped.left() * m_dpr), static_cast<int>(clipped.top() * m_dpr)),
                       QSize(static_cast<int>(clipped.width() * m_dpr), static_cast<int>(clipped.height() * m_dpr)));
        return px.intersected(m_picture.rect());
    }

    // The contrast of a mark (an icon, a box) in `rect` (widget coordinates)
    // with what it stands on: at least 3:1.
    void mark(QWidget* w, const QRect& rect, const QString& what) {
        if (!m_o.contrast || m_picture.isNull())
            return;
        const QRect shown = rect.intersected(w->visibleRegion().boundingRect());
        // A mark less than half visible in width or height is not judged: of a 24 px area 12 px
        // are enough, 11 are not.
        if (shown.width() * 2 < rect.width() || shown.height() * 2 < rect.height())
            return;
        const QRect area = pictureArea(w, shown);
        if (area.width() < 4 || area.height() < 4)
            return;
        const auto [background, best] = areaContrast(m_picture, area);
        // Marks need less contrast than text: #777777 on white, about 4.48:1, passes here but
        // fails the 4.5 that contrast() asks for.
        if (best < 3.0)
            add(w, QStringLiteral("%1 has contrast %2:1 on %3").arg(what).arg(best, 0, 'f', 2).arg(QColor(background).name()));
    }

    // A light input box on a dark window glares (its text may still read): in
    // the dark theme an input is filled dark like the window round it.
    void inputFill(QWidget* w) {
        // The theme is told by the window's own background colour: among greys, those up to
        // #7b7b7b count as dark. On a lighter window nothing is tested.
        if (!m_o.contrast || m_picture.isNull() || luminance(m_window->palette().color(QPalette::Window).rgb()) > 0.2)
            return;
        const QRect shown = w->rect().adjusted(2, 2, -2, -2).intersected(w->visibleRegion().boundingRect());
        const QRect area = pictureArea(w, shown);
        if (area.width() < 4 || area.height() < 4)
            return;
        // Only the most common colour matters here, which is the fill as long as the text covers
        // less of the box than its ground. Among greys, those from #959595 on are reported.
        const QRgb fill = areaContrast(m_picture, area).first;
        if (luminance(fill) > 0.3)
            add(w, QStringLiteral("light input box %1 on a dark window").arg(QColor(fill).name()));
    }

    // Tells a text shortened with its full form in the tooltip from one cut off by accident;
    // without a tooltip nothing is excused.
    bool elidedOnPurpose(const QWidget* w, const QString& text) const {
        const QString tip = plainText(w->toolTip());
        if (tip.isEmpty())
            return false;
        // The shown text is a shortened form of the tooltip's.
        QString shown = text;
        // "Long na…" becomes "Long na", which the tooltip "Long name" contains. A text shortened
        // in the middle leaves "Lome" of "Lo…me", which it does not, so an ellipsis character
        // together with any tooltip is accepted too.
        shown.remove(QChar(0x2026));
        shown.remove(QStringLiteral("..."));
        return tip.contains(shown.trimmed()) || text.contains(QChar(0x2026));
    }

    // Only a whole text that equals a known English message is reported, not one that merely
    // contains it. Texts the test itself put in as user data are exempt through userTexts.
    void leftover(const QWidget* w, const QString& text) {
        if (!m_o.leftoverEnglish || !m_german)
            return;
        const QString t = text.trimmed();
        if (englishOnlyTexts().contains(t) && !m_o.userTexts.contains(t))
            add(w, QStringLiteral("English text \"%1\" in a German window").arg(t));
    }

    // The contrast of the text drawn in `rect` (widget coordinates) with its background.
    void contrast(QWidget* w, const QRect& rect, const QString& text) {
        if (!m_o.contrast || m_picture.isNull() || rect.width() < 2 || rect.height() < 2)
            return;
        // A lone mark (".", "-") has too few pixels of full colour to measure.
        if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
            return;
        // Only what a user sees of it: a text scrolled half out of its scroll area
        // or covered by a sibling stands on whatever covers the rest.
        const QRect shown = rect.intersected(w->visibleRegion().boundingRect());
        // Half the area must be visible, but never more than one line's height is asked for. With
        // a 16 px font a 40 px area needs 16 px in sight (the lesser of 40 and 32, halved), a 16
        // px label needs 8.
        if (shown.height() * 2 < std::min(rect.height(), w->fontMetrics().height() * 2) || shown.width() < 2)
            return;
        const QRect area = pictureArea(w, shown);
        if (area.width() < 2 || area.height() < 2)
            return;
        const auto [background, best] = areaContrast(m_picture, area);
        // The style sheet and the text colour go into the message because the measured colour
        // alone does not tell where it was set.
        if (best < 4.5)
            add(w, QStringLiteral("text \"%1\" has contrast %2:1 on %3 (style \"%4\", text colour %5)")
                       .arg(text.left(60))
                       .arg(best, 0, 'f', 2)
                       .arg(QColor(background).name(), w->styleSheet(),
                            w->palette().color(w->foregroundRole()).name()));
    }

    void checkAccessible() {
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(m_scope);
        if (root)
            walk(root, 0);
    }

    // Goes through the tree depth first. An invisible part ends its branch, and the depth limit
    // keeps a tree that leads back into itself from recursing without end.
    void walk(QAccessibleInterface* iface, int depth) {
        if (!iface || depth > 40)
            return;
        const QAccessible::Role role = iface->role();
        const QAccessible::State state = iface->state();
        if (state.invisible)
            return;
        static const QSet<QAccessible::Role> controls = {
            QAccessible::PushButton,     QAccessible::CheckBox,       QAccessible::RadioButton,
            QAccessible::ComboBox,       QAccessible::EditableText,   QAccessible::SpinBox,
            QAccessible::Slider,         QAccessible::PageTab,        QAccessible::ButtonMenu,
            QAccessible::ButtonDropDown, QAccessible::ButtonDropGrid, QAccessible::ToolBar,
        };
        QWidget* w = qobject_cast<QWidget*>(iface->object());
        // A part without a widget of its own, such as a single tab, counts as shown. One that is
        // hidden or skipped is not reported, but its children are still visited and judged for
        // themselves.
        const bool shown = !w || (w->isVisible() && !w->visibleRegion().isEmpty() && !skipped(w, m_scope, m_o));
        if (controls.contains(role) && role != QAccessible::ToolBar && shown &&
            iface->text(QAccessible::Name).trimmed().isEmpty() && !state.readOnly) {
            // A part with no widget has no path for describe(), so its class name, or the bare
            // message, is listed directly and repeats are kept.
            QString what = QStringLiteral("control without an accessible name (role 0x%1)").arg(int(role), 0, 16);
            if (w)
                add(w, what);
            else if (QObject* o = iface->object())
                m_problems << QString::fromLatin1(o->metaObject()->className()) + QStringLiteral(": ") + what;
            else
                m_problems << what;
        }
        // The cells of item views are not controls of their own.
        if (role == QAccessible::List || role == QAccessible::Table || role == QAccessible::Tree ||
            role == QAccessible::Tree || role == QAccessible::ScrollBar)
            return;
        const int n = iface->childCount();
        for (int i = 0; i < n; ++i)
            walk(iface->child(i), depth + 1);
    }

    QWidget* m_window;
    QWidget* m_scope;
    // Held by reference: the options must outlive the checker.
    const ReadableOptions& m_o;
    bool m_german = false;
    QImage m_picture;
    qreal m_dpr = 1.0;
    QStringList m_problems;
};

} // namespace

// Compares the colours as given, with any transparency ignored.
double contrastRatio(const QColor& a, const QColor& b) { return ratio(a.rgb(), b.rgb()); }

// Takes a new picture on each call, so it shows the widget's present state. An empty rect stands
// for the whole widget. Nothing is cut to what is visible: a widget covered by another is measured
// with the colours of the one on top.
double drawnContrast(QWidget* window, QWidget* widget, QRect rect) {
    const QImage picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal dpr = picture.devicePixelRatio();
    if (rect.isEmpty())
        rect = widget->rect();
    const QRect inWindow(widget->mapTo(window, rect.topLeft()), rect.size());
    const QRect area = QRect(QPoint(int(inWindow.left() * dpr), int(inWindow.top() * dpr)),
                             QSize(int(inWindow.width() * dpr), int(inWindow.height() * dpr)))
                           .intersected(picture.rect());
    return areaContrast(picture, area).second;
}

// The ring brings in the ground around the mark; for a 16 px mark a ring of 3 measures 22 × 22 px.
double markContrast(QWidget* window, QWidget* widget, QRect rect, int ring) {
    return drawnContrast(window, widget, rect.adjusted(-ring, -ring, ring, ring));
}

// Menu entries are actions painted by the menu, which the widget checks do not see. The picture is
// of the menu alone, so the entries' geometry needs only scaling and no mapping to a window.
QStringList menuProblems(QMenu* menu) {
    if (!menu)
        return {QStringLiteral("no menu")};
    QStringList out;
    const QImage picture = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal dpr = picture.devicePixelRatio();
    const bool german = AppLocalizations::current().localeName() == QLatin1String("de");
    const QString name = QString::fromLatin1(menu->metaObject()->className()) +
                         (menu->objectName().isEmpty() ? QString() : u'#' + menu->objectName());
    for (QAction* action : menu->actions()) {
        if (!action->isVisible() || action->isSeparator())
            continue;
        // What follows a tab character is the shortcut shown at the right: "&Copy\tCtrl+C" is
        // compared and measured as "Copy".
        const QString text = withoutMnemonic(action->text()).section(u'\t', 0, 0).trimmed();
        if (text.isEmpty())
            continue;
        const QString what = name + QStringLiteral(": entry \"%1\" ").arg(text);
        if (german && englishOnlyTexts().contains(text))
            out << what + QStringLiteral("is English in a German menu");
        const QRect r = menu->actionGeometry(action);
        // An entry outside the menu is not in the picture, so its width and colours are not judged
        // after this.
        if (r.isEmpty() || !menu->rect().contains(r)) {
            out << what + QStringLiteral("lies outside its menu");
            continue;
        }
        // The action's own font settings win and the menu's fill in the rest, so an entry set in
        // bold is measured in bold.
        const int needed = QFontMetrics(action->font().resolve(menu->font())).horizontalAdvance(text);
        if (needed > r.width())
            out << what + QStringLiteral("is cut off: needs %1 px, has %2").arg(needed).arg(r.width());
        if (!action->isEnabled())
            continue;
        const QRect area = QRect(QPoint(int(r.left() * dpr), int(r.top() * dpr)),
                                 QSize(int(r.width() * dpr), int(r.height() * dpr)))
                               .intersected(picture.rect());
        const auto [background, best] = areaContrast(picture, area);
        if (best < 4.5)
            out << what + QStringLiteral("has contrast %1:1 on %2").arg(best, 0, 'f', 2).arg(QColor(background).name());
    }
    return out;
}

// A missing window is reported as a problem, so that a test expecting an empty list fails on it.
// The window has to be shown first: run() passes over widgets that are not visible. The checker
// lives only for this call, within the lifetime of the options.
QStringList readabilityProblems(QWidget* window, const ReadableOptions& options) {
    if (!window)
        return {QStringLiteral("no window")};
    return Checker(window, options).run();
}

} // namespace uitest
