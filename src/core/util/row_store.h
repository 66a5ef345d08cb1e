#pragma once
// The rows of a long table, kept in chunks rather than in one buffer. A row put
// first or last costs that row alone: the rows already there are never moved,
// and the storage never grows by copying everything into a buffer twice as
// large (with thousands of rows that one copy, and the fresh memory it
// touches, is a visible stall).

#include <QList>
#include <deque>
#include <utility>

template <typename Row>
class RowStore {
public:
    qsizetype size() const { return qsizetype(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    const Row& operator[](qsizetype i) const { return m_rows[size_t(i)]; }
    Row& operator[](qsizetype i) { return m_rows[size_t(i)]; }
    // The row at `i`, or a default row when there is none.
    Row value(qsizetype i) const { return i >= 0 && i < size() ? m_rows[size_t(i)] : Row{}; }

    void insert(qsizetype i, Row row) { m_rows.insert(m_rows.begin() + i, std::move(row)); }
    // The rows [first, last) inserted at `i`.
    template <typename It>
    void insert(qsizetype i, It first, It last) {
        m_rows.insert(m_rows.begin() + i, first, last);
    }
    void append(Row row) { m_rows.push_back(std::move(row)); }
    void remove(qsizetype i, qsizetype n) { m_rows.erase(m_rows.begin() + i, m_rows.begin() + i + n); }
    void clear() { m_rows.clear(); }

    auto begin() const { return m_rows.cbegin(); }
    auto end() const { return m_rows.cend(); }
    auto begin() { return m_rows.begin(); }
    auto end() { return m_rows.end(); }

    QList<Row> toList() const { return QList<Row>(m_rows.cbegin(), m_rows.cend()); }

private:
    std::deque<Row> m_rows;
};
