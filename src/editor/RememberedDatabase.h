#pragma once
// The database chosen in a project's properties, kept per project in the
// user's own settings: the project file is shared by the developers, the
// database each of them runs against is not.

#include <optional>
#include <string>

namespace krk {

class TProjectStore;

// Nothing for a project never saved or without a database remembered.
std::optional<std::string> RememberedDatabase(const TProjectStore& archive);
// An empty name forgets the project's database.
void RememberDatabase(const TProjectStore& archive, const std::string& databaseName);

} // namespace krk
