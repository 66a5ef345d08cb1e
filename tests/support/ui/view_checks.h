#pragma once
// What a user would notice in a window, checked on the window as it is shown:
//  - text cut off: a label, button or column header whose text does not fit its
//    width (a widget that elides on purpose and shows the whole text in its
//    tooltip is fine), or a label that runs past the side of a scroll area
//    that does not scroll sideways;
//  - a child widget that lies outside its window (scrolled content excepted), or
//    a dialog whose body scrolls although the window has room for all of it;
//  - an interactive control without an accessible name;
//  - in German, a visible text that is the English catalog text of a key whose
//    German text differs;
//  - text whose contrast with the background it is drawn on is below 4.5:1;
//  - in a dark window, an input box filled with a light colour;
//  - an icon of an icon-only button or of a list cell, or the box or check
//    mark of a check box or radio button (also of a checkable list or tree
//    row), below 3:1 against what it stands on.
//
// Contrast is measured on a picture of the window, on what of each text a
// user sees (not what a scroll area or a sibling covers): the background is the
// most common colour there and the text colour is the drawn pixel that differs
// from it most. A text drawn in the colour of its background shows no
// such pixel and measures 1:1.
//
// Call it from every picture test, in each theme/language row:
//
//     uitest::ThemeLanguageRow row;
//     ... show the view ...
//     VERIFY_READABLE(window);

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>

class QMenu;
class QWidget;

namespace uitest {

struct ReadableOptions {
    bool clipping = true;
    bool outside = true;
    bool accessibleNames = true;
    bool leftoverEnglish = true;
    bool contrast = true;
    // Icons and check marks (a part of `contrast`).
    bool marks = true;
    // Objects (by object name) left out of every check, e.g. a picture of user data.
    QStringList skipObjectNames;
    // Texts that are the user's own data (a remote named "New Remote"): not
    // catalog leftovers even where they match an English catalog text.
    QStringList userTexts;
};

// The contrast ratio of two opaque colours (1 to 21).
double contrastRatio(const QColor& a, const QColor& b);

// The problems a user would notice in `window` and everything shown in it (the
// dialogs on its dialog layer included), one line each; empty when none. The
// language is the one in force (AppLocalizations::current()).
QStringList readabilityProblems(QWidget* window, const ReadableOptions& options = {});

// The same for a shown menu, whose entries are actions, not widgets: an entry in
// German that is English, one cut off or outside the menu, an enabled entry whose
// text reads below 4.5:1 on the menu.
QStringList menuProblems(QMenu* menu);

// The contrast of what is drawn in `rect` of `widget` (its coordinates; the whole
// widget when empty) with the most common colour there, measured on a picture
// of `window`: the contrast of painted text, or of a box's border with its fill.
double drawnContrast(QWidget* window, QWidget* widget, QRect rect = {});

// The contrast of a small mark (an icon, a check box) drawn in `rect` of
// `widget`: `rect` grown by `ring` pixels on each side is measured, so that
// the colour round the mark counts as its background.
double markContrast(QWidget* window, QWidget* widget, QRect rect, int ring = 3);

} // namespace uitest

#define VERIFY_READABLE(window)                                                                    \
    do {                                                                                           \
        const QStringList readableProblems_ = uitest::readabilityProblems(window);                 \
        QVERIFY2(readableProblems_.isEmpty(), qPrintable(readableProblems_.join(u'\n')));          \
    } while (false)

#define VERIFY_READABLE_WITH(window, options)                                                      \
    do {                                                                                           \
        const QStringList readableProblems_ = uitest::readabilityProblems(window, options);        \
        QVERIFY2(readableProblems_.isEmpty(), qPrintable(readableProblems_.join(u'\n')));          \
    } while (false)

// The same, once what was just changed has been laid out and drawn (waits while
// problems remain, then reports the last ones).
#define TRY_VERIFY_READABLE(window)                                                                \
    do {                                                                                           \
        QStringList readableProblems_;                                                             \
        QTRY_VERIFY2((readableProblems_ = uitest::readabilityProblems(window)).isEmpty(),          \
                     qPrintable(readableProblems_.join(u'\n')));                                   \
    } while (false)
