#pragma once

namespace qlbench {

// CPU time, user and system, in milliseconds: of the calling thread, and of the whole process
// (every thread). Unlike wall time, other work on the machine barely moves either.
double ThreadCpuMs();
double ProcessCpuMs();

} // namespace qlbench
