#include "HeldBackKeys.h"

#include <QElapsedTimer>
#include <QKeyEvent>

#include <algorithm>
#include <deque>

namespace {

struct Delivered
{
    QEvent::Type type;
    int key;
    quint32 scanCode;
    quint64 stamp;
    qint64 seen;
};

// The bridge gives a key back within its 100 ms wait for the screen reader,
// once the window handles what came before: anything noted this long ago
// was the screen reader's, or never passed through the bridge at all.
constexpr qint64 KeepMs = 2000;
constexpr std::size_t KeepAtMost = 256;

std::deque<Delivered> &noted()
{
    static std::deque<Delivered> events;
    return events;
}

qint64 now()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

bool sameKey(const Delivered &delivered, const QKeyEvent &event)
{
    return delivered.type == event.type() && delivered.key == event.key() &&
           delivered.scanCode == event.nativeScanCode();
}

void forgetOld(std::deque<Delivered> &events, qint64 seen)
{
    while (!events.empty() && (events.size() > KeepAtMost || seen - events.front().seen > KeepMs))
        events.pop_front();
}

} // namespace

namespace HeldBackKeys {

void noteDelivered(const QKeyEvent &event)
{
    if (event.timestamp() == 0)
        return;
    auto &events = noted();
    // Delivered to the window, then to its focus widget: noted once.
    if (!events.empty() && sameKey(events.back(), event) &&
        events.back().stamp == event.timestamp())
        return;
    const qint64 seen = now();
    events.push_back({event.type(), event.key(), event.nativeScanCode(), event.timestamp(), seen});
    forgetOld(events, seen);
}

quint64 timeOf(const QKeyEvent &copy)
{
    auto &events = noted();
    forgetOld(events, now());
    const auto match = std::find_if(events.begin(), events.end(),
                                    [&](const Delivered &event) { return sameKey(event, copy); });
    if (match == events.end())
        return 0;
    const quint64 stamp = match->stamp;
    events.erase(events.begin(), match + 1);
    return stamp;
}

} // namespace HeldBackKeys
