#pragma once
// One change of a list of rows: `count` rows from `first` on give way to
// `rows`. A list of splices is applied first to last, each `first` counted in
// the list as the splices before it left it.

#include <QList>

template <typename Row>
struct RowSplice {
    qsizetype first = 0;
    qsizetype count = 0;
    QList<Row> rows;

    bool operator==(const RowSplice&) const = default;
};

template <typename Row>
void applySplices(QList<Row>& list, const QList<RowSplice<Row>>& splices) {
    for (const RowSplice<Row>& s : splices) {
        list.remove(s.first, s.count);
        for (qsizetype i = 0; i < s.rows.size(); ++i)
            list.insert(s.first + i, s.rows[i]);
    }
}
