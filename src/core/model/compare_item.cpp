/*
 * Decides how the two sides of a comparison row relate and frees long row lists off the calling
 * thread. The constructor stores both entries and derives the type once through typeFor, which
 * matches names through samePairingName and pairingKey. Nothing here refreshes that type when an
 * entry is changed later.
 */
#include "model/compare_item.h"

#include <QThreadPool>
#include <utility>

namespace {
bool isAscii(const QString& s) {
    for (const QChar c : s) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}
} // namespace

QString pairingKey(const QString& name) {
    return isAscii(name) ? name : name.normalized(QString::NormalizationForm_C);
}

bool samePairingName(const QString& a, const QString& b) {
    if (a == b)
        return true;
    // NFC leaves ASCII untouched, so two unequal ASCII names stay unequal and need no normalizing.
    if (isAscii(a) && isAscii(b))
        return false;
    return pairingKey(a) == pairingKey(b);
}

CompareItem::CompareItem(CompactFileItemPtr left, CompactFileItemPtr right, bool dir)
    : leftItem(std::move(left)), rightItem(std::move(right)), isDir(dir) {
    // Reads the members because left and right were moved from above and are null by now.
    type = typeFor(leftItem, rightItem, isDir);
}

FileComparisonType CompareItem::typeFor(const CompactFileItemPtr& left, const CompactFileItemPtr& right, bool isDir) {
    FileComparisonType t = FileComparisonType::none;
    // Pairs outside these branches, such as a file against a folder entry or two null sides, stay
    // none.
    if (left && !left->IsDir && !right)
        t = FileComparisonType::copyToRight;
    else if (!left && right && !right->IsDir)
        t = FileComparisonType::copyToLeft;
    else if (left && right && !left->IsDir && !right->IsDir)
        t = (left->Size == right->Size && samePairingName(left->Name, right->Name)) ? FileComparisonType::equal
                                                                      : FileComparisonType::notEqual;
    if (isDir)
        t = FileComparisonType::none;
    return t;
}

void releaseRowsAside(QList<CompareItemPtr>&& rows) {
    // Below this a list is gone in well under a millisecond.
    constexpr qsizetype kAsideFrom = 2000;
    // The caller's list is empty from here on, whichever thread frees the rows.
    QList<CompareItemPtr> held = std::exchange(rows, {});
    if (held.size() < kAsideFrom)
        return;
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.clear(); });
}
