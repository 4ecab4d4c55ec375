#pragma once

#include <QtGlobal>

class QKeyEvent;

// The times of the key events that the accessibility bridge holds back.
//
// While assistive technology may be listening, Qt's bridge takes each key
// event the window system delivers, asks the screen reader whether the key
// is its own, and gives the window a copy of the ones it is not: in the same
// order, but without the event's time. The application notes each delivered
// key event before the bridge sees it; a copy is then matched to the first
// noted event like it, and the ones noted before that (the screen reader's
// own, or keys the window never asks about) are forgotten.
//
// Only for the thread that runs the window system's events.
namespace HeldBackKeys {

// Notes a key event as the window system delivered it, with its time.
void noteDelivered(const QKeyEvent &event);

// The time of the delivered event that `copy` stands for, 0 if none is known.
quint64 timeOf(const QKeyEvent &copy);

} // namespace HeldBackKeys
