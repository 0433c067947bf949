#pragma once
// Csound's messages in the tools. Until a module installs its own callback
// (after compiling), Csound reports through the default one, which the host
// session sets to toolCsoundMessage: plain text on standard error (Csound's
// stock printer wraps messages in terminal colour codes even in a file or a
// pipe), with staged files named as the user named them. A check listens
// instead for a while, to read what Csound says of an instrument.
#include <csound/csound.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace quorbel {

void toolCsoundMessage(CSOUND* csound, int attributes, const char* format, va_list args);

// Prints a message as toolCsoundMessage prints it when nobody listens.
void printToolCsoundMessage(const std::string& text);

// Prints as the plug-in's module prints once it runs: the text as Csound
// gave it, on standard output.
void plainCsoundMessage(CSOUND* csound, int attributes, const char* format, va_list args);

// Where toolCsoundMessage prints: standard error, or standard output while a
// run sends the plug-in's messages to a log.
void setToolCsoundStream(std::FILE* stream);

class CsoundListener {
public:
	virtual ~CsoundListener() = default;
	virtual void heard(int attributes, const std::string& text) = 0;
};

// While it lives, toolCsoundMessage hands every message Csound prints on
// this thread to the listener, and prints nothing of them.
class ListenToCsound {
public:
	explicit ListenToCsound(CsoundListener& listener);
	~ListenToCsound();
	ListenToCsound(const ListenToCsound&) = delete;
	ListenToCsound& operator=(const ListenToCsound&) = delete;

private:
	CsoundListener* previous;
};

} // namespace quorbel
