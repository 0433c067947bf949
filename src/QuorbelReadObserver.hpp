#pragma once

#include "QuorbelControl.hpp"

#include <string>

// Told what the reader decides, line by line, so that a tool can report on a
// description by the reader's own rules. Columns count bytes from 0. The
// reader returns the same records with or without an observer.
class QuorbelReadObserver {
public:
	enum LineKind {
		COMMENT,         // starts with ";"
		NO_KEYWORD,      // no blank, or a blank first: skipped
		NO_CONTROL_TYPE, // the keyword holds no control type word: skipped
		CONTROL,         // read as a control; identifiers and the record follow
		SECTION_END      // holds "</": the section ends here, unread
	};
	virtual ~QuorbelReadObserver() {}
	virtual void line(long /*number*/, const std::string& /*text*/, LineKind /*kind*/) {}
	// An identifier the reader applies: where its name starts, its value up
	// to the ")" that ends it, and whether there was one.
	virtual void identifier(const std::string& /*name*/, std::string::size_type /*column*/,
		const std::string& /*value*/, bool /*closed*/) {}
	// One number of the identifier just applied and what the reader made of
	// it; `used` is false for a number beyond those the identifier takes.
	virtual void number(const std::string& /*text*/, double /*reading*/, bool /*used*/) {}
	// An identifier the reader found but could not use, and why; told instead
	// of the message the reader prints without an observer.
	virtual void identifierSkipped(const std::string& /*name*/, std::string::size_type /*column*/,
		const std::string& /*why*/) {}
	// The record of the control line, as it goes into the result.
	virtual void control(const QuorbelControl& /*record*/) {}
};
