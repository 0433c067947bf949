// What a Csound engine is doing, read from another thread while it does not
// return: the init pass or performance it is in, its instrument and line.
// Csound's API tells none of it, so this reads the engine's own structure,
// from the csoundCore.h of the installed Csound (its private part needs a
// few of Csound's source headers, which the build stands in for; only the
// fields before them are read). The layout is checked against the API on
// every engine, so a Csound built otherwise is described by the step alone.
#define __BUILDING_LIBCSOUND
#include <sndfile.h>
#include <csound/csoundCore.h>

#include "csound_watchdog.hpp"

namespace quorbel {

namespace {

// The fields read here sit where this header says they do.
bool layoutAgrees(CSOUND* csound) {
	return csound->ksmps == csoundGetKsmps(csound) && csound->esr == csoundGetSr(csound) &&
		csound->ksmps > 0;
}

std::string instrumentName(CSOUND* csound, const INSDS* instance) {
	if (!instance)
		return "";
	const INSTRTXT* text = instance->instr;
	if (text && text->insname)
		return text->insname;
	return std::to_string(instance->insno);
}

int lineOf(const OPDS* opcode) {
	return opcode && opcode->optext ? opcode->optext->t.linenum : 0;
}

} // namespace

void describeCsound(CSOUND* csound, CsoundHang& hang) {
	if (!csound || !layoutAgrees(csound))
		return;
	// An init pass walks its opcodes with `ids`; it is null once the pass
	// is over, and performance walks the instance's own `pds`.
	const OPDS* initialising = csound->ids;
	if (initialising) {
		hang.initialising = true;
		// A pass starts from the instance itself, and a loop back to an
		// instrument's first line jumps there again: `ids` is then the
		// instance (the one curip names), no opcode.
		const INSDS* current = csound->curip;
		if (current && (const void*)initialising == (const void*)current) {
			hang.instrument = instrumentName(csound, current);
			return;
		}
		hang.instrument = instrumentName(csound, initialising->insdshead);
		hang.line = lineOf(initialising);
		return;
	}
	// Instr 0 is never performed: an engine still naming it is before its
	// first control period, compiling or reading.
	const INSDS* instance = csound->curip;
	if (instance && instance->insno != 0) {
		hang.performing = true;
		hang.instrument = instrumentName(csound, instance);
		hang.line = lineOf(instance->pds);
	}
}

} // namespace quorbel
