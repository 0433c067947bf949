// What reading a description costs, against its goal: about 4 times the
// file's size in memory, and time in proportion to the size. Each reading
// happens in a child process of its own, whose peak resident size, less
// that of a child that read an empty description (the baseline, measured in
// the same rounds), is the cost; rounds interleave the sizes.
#include "QuorbelParser.hpp"
#include "description_lines.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Writes a description of `bytes`, each line made by `line(i)`, a line at
// a time: the children inherit this process's memory, which must stay small.
template <class Line>
void writeDescription(const std::string& path, size_t bytes, Line line) {
	std::ofstream out(path);
	size_t written = 0;
	out << "<Quorbel>\nform size(400, 380)\n";
	for (long i = 0; written < bytes; i++) {
		const std::string l = line(i);
		out << l;
		written += l.size();
	}
	out << "</Quorbel>\n<CsoundSynthesizer>\n</CsoundSynthesizer>\n";
}

// The shortest lines a description has: a label and its text.
std::string shortLabel(long i) {
	char line[96];
	std::snprintf(line, sizeof line, "label bounds(%ld, %ld, 40, 12), text(\"L%ld\")\n", i % 300, (i * 7) % 300, i);
	return line;
}

struct Reading {
	long peakKb = 0;
	double seconds = 0;
};

// Reads the file in a child; its peak resident size and the reading's time.
Reading readInChild(const std::string& path) {
	int pipeFds[2];
	if (pipe(pipeFds) != 0)
		return Reading();
	const pid_t child = fork();
	if (child == 0) {
		close(pipeFds[0]);
		const auto start = std::chrono::steady_clock::now();
		const size_t n = QuorbelParser::getQuorbelControlVector(path).size();
		const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		if (write(pipeFds[1], &seconds, sizeof seconds) != (ssize_t)sizeof seconds)
			_exit(1);
		_exit(n > 0 || path.find("empty") != std::string::npos ? 0 : 2);
	}
	close(pipeFds[1]);
	Reading r;
	if (read(pipeFds[0], &r.seconds, sizeof r.seconds) != (ssize_t)sizeof r.seconds)
		r.seconds = 0;
	close(pipeFds[0]);
	int status = 0;
	struct rusage usage;
	wait4(child, &status, 0, &usage);
	r.peakKb = usage.ru_maxrss;
	return r;
}

double median(std::vector<double> v) {
	std::sort(v.begin(), v.end());
	return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main() {
	const std::string dir =
		(std::filesystem::temp_directory_path() / ("quorbel-bench-reader-" + std::to_string(getpid()))).string();
	std::filesystem::create_directories(dir);
	const std::string empty = dir + "/empty.csd";
	writeDescription(empty, 0, shortLabel);
	const size_t sizes[] = {(size_t)2 << 20, (size_t)8 << 20, (size_t)32 << 20};
	struct Shape {
		const char* name;
		std::string (*line)(long);
	} shapes[] = {{"typical lines (knobs, buttons, labels, combo boxes)", qtest::typicalControlLine},
		{"short labels, label bounds(...), text(\"L1\")", shortLabel}};
	const int rounds = 3;
	std::printf("reading a description: goal about 4x its size in memory, time in proportion to it\n");
	for (const Shape& shape : shapes) {
		std::vector<std::string> files;
		for (size_t size : sizes) {
			files.push_back(dir + "/" + std::to_string(size) + ".csd");
			writeDescription(files.back(), size, shape.line);
		}
		std::vector<std::vector<double>> ratio(files.size()), perMb(files.size());
		for (int round = 0; round < rounds; round++) {
			const long baseline = readInChild(empty).peakKb;
			for (size_t k = 0; k < files.size(); k++) {
				const Reading r = readInChild(files[k]);
				const double mb = sizes[k] / 1048576.0;
				ratio[k].push_back((r.peakKb - baseline) / 1024.0 / mb);
				perMb[k].push_back(r.seconds / mb);
			}
		}
		std::printf("  %s:\n", shape.name);
		for (size_t k = 0; k < files.size(); k++)
			std::printf("    %2zu MB: %.1fx its size in memory (goal about 4x), %.3f s per MB\n", sizes[k] >> 20,
				median(ratio[k]), median(perMb[k]));
		std::printf("    time per MB at %zu MB / at %zu MB: %.2f (goal about 1: linear)\n", sizes[2] >> 20,
			sizes[0] >> 20, median(perMb[2]) / median(perMb[0]));
		for (const std::string& f : files)
			unlink(f.c_str());
	}
	std::filesystem::remove_all(dir);
	return 0;
}
