#pragma once

namespace quorbel {

// Starts Csound in a host process, before its first engine is made: Csound
// installs no signal handlers of its own (they would take Ctrl-C and SIGTERM
// from the host) and, in normal builds, no exit handler.
//
// Builds with the address sanitizer differ in two ways, both so that the
// leak checker, which runs at exit, sees exactly what is ours:
// - every library Csound loads when an engine is made (its opcode libraries
//   and what they pull in) stays mapped until exit. Csound unmaps them when
//   its last engine goes, and the checker would then count the memory their
//   globals hold as leaked, with one-frame stacks nothing can name;
// - Csound's exit handler destroys the engines still alive at exit. Csound
//   lists every engine in a global, and an engine keeps registers saved
//   while the module ran it, so a module that was never deleted would look
//   reachable through its own engine and go unreported.
//
// Leaves a silent default message callback in place; set your own after.
void initialiseCsound();

} // namespace quorbel
