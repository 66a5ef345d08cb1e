#include "model/compare_item.h"

CompareItem::CompareItem(CompactFileItemPtr left, CompactFileItemPtr right, bool dir)
    : leftItem(std::move(left)), rightItem(std::move(right)), isDir(dir) {
    type = typeFor(leftItem, rightItem, isDir);
}

FileComparisonType CompareItem::typeFor(const CompactFileItemPtr& left, const CompactFileItemPtr& right, bool isDir) {
    FileComparisonType t = FileComparisonType::none;
    if (left && !left->IsDir && !right)
        t = FileComparisonType::copyToRight;
    else if (!left && right && !right->IsDir)
        t = FileComparisonType::copyToLeft;
    else if (left && right && !left->IsDir && !right->IsDir)
        t = (left->Name == right->Name && left->Size == right->Size) ? FileComparisonType::equal
                                                                      : FileComparisonType::notEqual;
    if (isDir)
        t = FileComparisonType::none;
    return t;
}
