// The includes of src/, host/ and tools/ form no loop, counting a source
// file and the header beside it as one piece: when a.cpp needs b.hpp and
// b.cpp needs a.hpp, neither piece can be understood, tested or changed
// without the other.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kSource = QUORBEL_SOURCE_DIR;
// The trees whose includes must form no loop, and the folders the build adds
// to the include path, searched after the including file's own folder.
const std::vector<std::string> kTrees = {"src", "host", "tools"};
const std::vector<std::string> kIncludeRoots = {"src", "host/include", "host", "tools"};

bool isSource(const fs::path& p) {
	const std::string e = p.extension().string();
	return e == ".cpp" || e == ".hpp" || e == ".h" || e == ".c";
}

// The piece a file belongs to: its folder and stem, so that a source file
// and the header beside it are one. Rack's headers in host/include are
// pieces of their own: any of host's sources may use any of them, as
// Rack's may, but the headers among themselves form no loop.
std::string pieceOf(const fs::path& file) {
	fs::path rel = fs::relative(file, kSource);
	rel.replace_extension();
	return rel.generic_string();
}

struct IncludeGraph {
	std::vector<fs::path> files;
	// Piece to the pieces it includes, and for each edge the include line
	// that makes it, for the failure message.
	std::map<std::string, std::set<std::string>> edges;
	std::map<std::pair<std::string, std::string>, std::string> why;

	IncludeGraph() {
		for (const std::string& tree : kTrees) {
			for (const fs::directory_entry& e : fs::recursive_directory_iterator(kSource / tree)) {
				if (e.is_regular_file() && isSource(e.path()))
					files.push_back(e.path());
			}
		}
		std::sort(files.begin(), files.end());
		for (const fs::path& f : files)
			readIncludes(f);
	}

	// The file an include names: beside the including file or in a folder
	// above it, then on the include path, then the one file of the trees
	// whose path ends in it. Empty for a header from outside (the system's,
	// the SDK's).
	fs::path resolve(const fs::path& from, const std::string& name) const {
		for (fs::path dir = from.parent_path(); dir.string().size() >= kSource.string().size();
			 dir = dir.parent_path()) {
			if (fs::is_regular_file(dir / name))
				return fs::canonical(dir / name);
			if (dir == kSource)
				break;
		}
		for (const std::string& root : kIncludeRoots) {
			if (fs::is_regular_file(kSource / root / name))
				return fs::canonical(kSource / root / name);
		}
		fs::path found;
		for (const fs::path& f : files) {
			const std::string s = f.generic_string();
			if (s.size() > name.size() && s.compare(s.size() - name.size(), name.size(), name) == 0 &&
				s[s.size() - name.size() - 1] == '/') {
				if (!found.empty())
					return fs::path();
				found = f;
			}
		}
		return found;
	}

	void readIncludes(const fs::path& file) {
		static const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
		std::ifstream in(file);
		std::string line;
		const std::string from = pieceOf(file);
		edges[from];
		while (std::getline(in, line)) {
			std::smatch m;
			if (!std::regex_search(line, m, include))
				continue;
			const fs::path target = resolve(file, m[1].str());
			if (target.empty())
				continue;
			const std::string to = pieceOf(target);
			if (to == from)
				continue;
			edges[from].insert(to);
			why[{from, to}] = fs::relative(file, kSource).string() + ": " + line;
		}
	}

	// The strongly connected pieces of more than one (Tarjan's algorithm).
	std::vector<std::vector<std::string>> loops() const {
		std::map<std::string, int> index, low;
		std::vector<std::string> stack;
		std::set<std::string> onStack;
		std::vector<std::vector<std::string>> result;
		int next = 0;
		std::function<void(const std::string&)> visit = [&](const std::string& v) {
			index[v] = low[v] = next++;
			stack.push_back(v);
			onStack.insert(v);
			for (const std::string& w : edges.at(v)) {
				if (!index.count(w)) {
					visit(w);
					low[v] = std::min(low[v], low[w]);
				}
				else if (onStack.count(w)) {
					low[v] = std::min(low[v], index[w]);
				}
			}
			if (low[v] != index[v])
				return;
			std::vector<std::string> component;
			std::string w;
			do {
				w = stack.back();
				stack.pop_back();
				onStack.erase(w);
				component.push_back(w);
			} while (w != v);
			if (component.size() > 1)
				result.push_back(component);
		};
		for (const auto& e : edges) {
			if (!index.count(e.first))
				visit(e.first);
		}
		return result;
	}

	// The include lines that tie a loop's pieces to each other.
	std::string describe(const std::vector<std::string>& loop) const {
		const std::set<std::string> members(loop.begin(), loop.end());
		std::string text;
		for (const std::string& from : loop) {
			for (const std::string& to : edges.at(from)) {
				if (members.count(to))
					text += "  " + why.at({from, to}) + "\n";
			}
		}
		return text;
	}
};

TEST(Includes, FormNoLoopInSrcHostOrTools) {
	const IncludeGraph graph;
	ASSERT_GT(graph.files.size(), 100u) << "the trees were not found under " << kSource;
	for (const std::vector<std::string>& loop : graph.loops())
		ADD_FAILURE() << "these pieces include each other:\n" << graph.describe(loop);
}

} // namespace
