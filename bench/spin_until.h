#pragma once

#include <functional>

namespace qlbench {

// Runs the GUI thread's event loop until done() holds or timeoutMs pass, looking at done()
// every millisecond; true when done() held. Unlike a wait that sleeps between looks, the
// thread keeps answering events the whole time, so the wait itself never stalls the window it
// measures.
bool SpinUntil(const std::function<bool()>& done, int timeoutMs);

} // namespace qlbench
