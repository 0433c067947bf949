#pragma once
// A small JSON writer for the tool's reports. Unlike a general library it
// writes each float as the shortest text that reads back to the same float.
#include <string>
#include <vector>

namespace quorbel {

// The shortest decimal text that parses back to exactly `value` as a float;
// "null" for a value that is not finite.
std::string shortestFloat(float value);
// The same for doubles.
std::string shortestDouble(double value);
// A JSON string literal; invalid UTF-8 becomes U+FFFD so the document stays
// valid whatever bytes an instrument file holds.
std::string jsonString(const std::string& s);

class JsonWriter {
public:
	explicit JsonWriter(bool pretty = true) : pretty(pretty) {}

	JsonWriter& beginObject();
	JsonWriter& endObject();
	JsonWriter& beginArray();
	JsonWriter& endArray();
	JsonWriter& key(const std::string& k);
	JsonWriter& value(const std::string& s);
	JsonWriter& value(const char* s);
	JsonWriter& value(bool b);
	JsonWriter& value(int i);
	JsonWriter& value(long long i);
	JsonWriter& value(float f);
	JsonWriter& value(double d);
	JsonWriter& null();
	// Writes a small array on one line, for numbers such as bounds.
	JsonWriter& inlineArray(const std::vector<std::string>& items);

	const std::string& str() const { return out; }

private:
	void beforeValue();
	void newline();

	struct Level {
		bool isObject;
		int count;
	};
	std::string out;
	std::vector<Level> stack;
	bool afterKey = false;
	bool pretty;
};

} // namespace quorbel
