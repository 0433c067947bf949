#pragma once
// The tags a module may carry in Rack's module browser. A manifest's tag
// counts when it is one of a tag's names, whatever its letter case; any
// other is dropped at load, without a word.
#include "common.hpp"

namespace rack {
namespace tag {

// Each tag's names, the one the browser shows first.
extern const std::vector<std::vector<std::string>> tagAliases;

// The tag of that name, or -1.
int findId(const std::string& tag);
// The name the browser shows for a tag.
std::string getTag(int tagId);

} // namespace tag
} // namespace rack
