#include "shown_names.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace quorbel {

namespace {

std::mutex& namesMutex() {
	static std::mutex m;
	return m;
}

// Longest path first, so a folder's file is named by the file's entry.
std::vector<std::pair<std::string, std::string>>& names() {
	static std::vector<std::pair<std::string, std::string>> list;
	return list;
}

ssize_t writeShown(void* original, const char* data, size_t size) {
	const std::string text = withShownNames(std::string(data, size));
	FILE* out = static_cast<FILE*>(original);
	std::fwrite(text.data(), 1, text.size(), out);
	std::fflush(out);
	return (ssize_t)size;
}

// The plug-in and Csound print through C's standard output; glibc lets a
// program put a stream of its own in its place, and this one renames paths
// on their way out. Line by line, so that a path is never split and lines
// reach a terminal or the live window as they are written.
void filterStandardOutput() {
	static bool installed = false;
	if (installed)
		return;
	installed = true;
	cookie_io_functions_t io = {};
	io.write = writeShown;
	FILE* shown = fopencookie(stdout, "w", io);
	if (!shown)
		return;
	std::setvbuf(shown, nullptr, _IOLBF, BUFSIZ);
	std::fflush(stdout);
	stdout = shown;
}

} // namespace

void showPathAs(const std::string& path, const std::string& name) {
	if (path.empty() || path == name)
		return;
	{
		std::lock_guard<std::mutex> lock(namesMutex());
		auto& list = names();
		list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& p) { return p.first == path; }),
			list.end());
		list.emplace_back(path, name);
		std::stable_sort(list.begin(), list.end(),
			[](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
	}
	filterStandardOutput();
}

std::string withShownNames(const std::string& text) {
	std::lock_guard<std::mutex> lock(namesMutex());
	std::string out = text;
	for (const auto& [path, name] : names()) {
		for (size_t at = out.find(path); at != std::string::npos; at = out.find(path, at + name.size()))
			out.replace(at, path.size(), name);
	}
	return out;
}

} // namespace quorbel
