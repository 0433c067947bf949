#pragma once
// The user names an instrument file or a plug-in folder; the tool may play a
// staged copy of it, or find it by its absolute path. Every message the user
// sees names it as the user did: each such path is registered with the
// user's name for it, and whatever the process prints on standard output,
// Csound's messages and the plug-in's own lines included, shows that name.
#include <string>

namespace quorbel {

// From now on, `path` (a file, or a folder with everything under it) is
// shown as `name`.
void showPathAs(const std::string& path, const std::string& name);
// The text with every registered path replaced by the user's name for it.
std::string withShownNames(const std::string& text);

} // namespace quorbel
