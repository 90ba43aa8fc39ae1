#pragma once
// What the editing journeys share: a temporary folder that also takes the
// window placement file, and an archive host in editor mode.

#include "project/ProjectStore.h"
#include "support/SystemTools.h"
#include "support/Ui.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace krk_test {

class THost : public krk::TArchiveHost {
public:
    bool EditorMode() const override { return true; }
};

class TEditorTestFolder {
public:
    TEditorTestFolder()
    {
        EXPECT_TRUE(dir_.isValid());
        savedPlacementDir_ = krk::SystemTools->PlacementDir;
        krk::SystemTools->PlacementDir = Path() + "/";
    }
    ~TEditorTestFolder() { krk::SystemTools->PlacementDir = savedPlacementDir_; }
    TEditorTestFolder(const TEditorTestFolder&) = delete;
    TEditorTestFolder& operator=(const TEditorTestFolder&) = delete;

    std::string Path() const { return dir_.path().toStdString(); }
    std::string File(const char* name) const { return dir_.filePath(QString::fromLatin1(name)).toStdString(); }
    QString FilePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    std::string savedPlacementDir_;
};

} // namespace krk_test
