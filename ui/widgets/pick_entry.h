#pragma once

#include "services/histories/history_list.h"

class QLineEdit;
class QMenu;

namespace ql {

// The object name of the pop-up list, for tests and style sheets.
inline constexpr const char* kHistoryPopupName = "historyPopup";

// Pops the entries of history up just below box and as wide as it, newest first, each from its
// left edge with its blanks shown as light middle dots. Picking one replaces the
// box's text and gives it the focus; Esc or a click elsewhere changes nothing. An empty
// history shows one disabled line saying so. Returns at once (the pop-up is not modal);
// the returned menu deletes itself when it closes.
QMenu* PickEntry(const HistoryList& history, QLineEdit* box);

} // namespace ql
