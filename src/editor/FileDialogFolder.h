#pragma once
// Where the editor's file dialogs start: in the folder last chosen from, or
// in the project's folder before any was chosen (the home folder for a
// project never saved).

#include <QString>

#include <string>

class QFileDialog;

namespace krk {

class TProjectStore;

QString FileDialogFolder(const TProjectStore& archive);
// The same for a project file named (none: empty).
QString FileDialogFolder(const std::string& projectFile);
// Remembers the folder of the file a dialog returned; an empty name keeps
// the last one.
void RememberDialogFolder(const QString& chosenFile);
// Forgets the folder remembered (a new editor, a test).
void ForgetDialogFolder();

} // namespace krk
