#pragma once
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace quorbel {

// Edits to turn one word into the other, a swap of two neighbours counting
// as one: "rnu" is one edit from "run", "rslidr" one from "rslider".
inline size_t editDistance(const std::string& a, const std::string& b) {
	std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
	for (size_t i = 0; i <= a.size(); i++)
		d[i][0] = i;
	for (size_t j = 0; j <= b.size(); j++)
		d[0][j] = j;
	for (size_t i = 1; i <= a.size(); i++) {
		for (size_t j = 1; j <= b.size(); j++) {
			d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
			if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
				d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
		}
	}
	return d[a.size()][b.size()];
}

inline std::string lowerCase(const std::string& s) {
	std::string out = s;
	for (char& c : out)
		c = (char)std::tolower((unsigned char)c);
	return out;
}

// The candidate nearest to `word` (letter case counts least), or "" when
// none is near enough to be what was meant.
inline std::string nearestWord(const std::string& word, const std::vector<std::string>& candidates) {
	// Longer than any keyword or identifier by far: a typo it is not.
	if (word.empty() || word.size() > 40)
		return "";
	const std::string w = lowerCase(word);
	const size_t limit = w.size() <= 4 ? 1 : w.size() <= 8 ? 2 : 3;
	std::string best;
	size_t bestDistance = limit + 1;
	for (const std::string& candidate : candidates) {
		const std::string c = lowerCase(candidate);
		if (c == w)
			return candidate;
		size_t distance = editDistance(w, c);
		// A word cut short ("combo") means the whole one.
		if (w.size() >= 4 && c.compare(0, w.size(), w) == 0)
			distance = std::min(distance, limit);
		if (distance < bestDistance && distance < c.size()) {
			best = candidate;
			bestDistance = distance;
		}
	}
	return best;
}

} // namespace quorbel
