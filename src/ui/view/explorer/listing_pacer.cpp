/*
 * Turns asks for a fresh listing into calls of the relist callback, spaced out in time. changed(),
 * end() and the single-shot timer all lead to startWhenDue(), which alone decides whether to list
 * now, arm the timer or do nothing.
 */
#include "view/explorer/listing_pacer.h"

#include "controller/api/api.h"

#include <QTimer>
#include <algorithm>

ListingPacer::ListingPacer(std::function<void()> relist, QObject* parent, int spacingMs)
    : QObject(parent), m_relist(std::move(relist)), m_spacingMs(spacingMs), m_timer(new QTimer(this)) {
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ListingPacer::startWhenDue);
}

ListingPacer::~ListingPacer() = default;

void ListingPacer::changed() {
    m_wanted = true;
    startWhenDue();
}

bool ListingPacer::pending() const { return m_wanted || m_timer->isActive(); }

QPointer<API::CancelToken> ListingPacer::begin() {
    if (m_current) {
        m_current->cancel();
        m_current->deleteLater();
    }
    m_current = new API::CancelToken(this);
    m_wanted = false;
    m_timer->stop();
    m_lastStart.start();
    return QPointer<API::CancelToken>(m_current);
}

void ListingPacer::end(const QPointer<API::CancelToken>& token) {
    // A superseded token may already be deleted, leaving the pointer null, or still await deletion
    // and differ from m_current.
    if (!token || token.data() != m_current)
        return;
    m_current->deleteLater();
    m_current = nullptr;
    m_lastMs = m_lastStart.elapsed();
    startWhenDue();
}

void ListingPacer::startWhenDue() {
    if (!m_wanted || m_current || m_timer->isActive())
        return;
    // With a spacing of 1000 and a last listing of 1800 ms, 3600 ms must pass: asked 2000 ms after
    // that start, the timer runs 1600.
    const qint64 spacing = std::max<qint64>(m_spacingMs, 2 * m_lastMs);
    const qint64 since = m_lastStart.isValid() ? m_lastStart.elapsed() : spacing;
    if (since < spacing) {
        m_timer->start(int(spacing - since));
        return;
    }
    m_wanted = false;
    if (m_relist)
        m_relist();
}
