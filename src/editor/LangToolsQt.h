#pragma once
// The language tools' view of a Qt window: components are the window's
// descendants with an object name, in the order Qt keeps them.

#include "support/LangTools.h"

#include <memory>
#include <vector>

class QString;
class QWidget;

namespace krk {

class TQtTranslatableWindow : public TTranslatableWindow {
public:
    // name: the window's component name; its object name when empty.
    explicit TQtTranslatableWindow(QWidget* window, std::string name = std::string());
    ~TQtTranslatableWindow() override;

    std::string Name() const override;
    bool HasFont() const override { return true; }
    std::string FontName() const override;
    void SetFontName(const std::string& name) override;
    void SetFontSize(int size) override;
    bool HasText(TTextProperty which) const override;
    void SetText(TTextProperty which, const std::string& text) override;
    std::vector<TTranslatableComponent*> Components() override;

private:
    QWidget* window_;
    std::string name_;
    std::vector<std::unique_ptr<TTranslatableComponent>> parts_;
};

// Translates the window through the system tools' language tools, when
// they exist (the window framework calls it at the end of every window's
// creation).
void ApplyTranslation(QWidget* window);
void ApplyTranslation(QWidget& window, const QString& componentName);
// Makes the window framework translate every window through
// ApplyTranslation before it is first shown.
void InstallWindowTranslator();
// Qt's own dialogs (file dialogs, input prompts, standard buttons) in the
// interface language, Polish; false when Qt's translations are not installed.
bool InstallQtTranslations();

} // namespace krk
