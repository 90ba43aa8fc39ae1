#pragma once
// The program's message box and information box.

#include "support/Ui.h"

#include <QDialog>

#include <array>
#include <cstdint>

class QLabel;
class QPushButton;
class QScrollArea;

namespace krk {

class TfrmMessageBox : public QDialog {
    Q_OBJECT
public:
    // Builds and lays out the box: kind 0 to 4, buttons a set of mbYes...mbHelp.
    TfrmMessageBox(const QString& text, int kind, std::uint16_t buttons, QWidget* parent = nullptr);
    // Shows the box modally, clears the one-shot caption, returns the result.
    int Execute();
    // Makes a shown button the default one, with the focus, instead of the
    // first.
    void SetDefaultButton(QPushButton* button);

    // Returns the modal result of the clicked button, or mrCancel when the
    // box was closed from its title bar. helpContext is not used.
    static int ShowMessageBox(const QString& text, int kind, std::uint16_t buttons, int helpContext = 0);
    // An information box with OK only, captioned with the application title
    // followed by " - komunikat".
    static void ShowInfoMessage(const QString& text);
    static void ShowErrorMessage(const QString& text);

    // Replaces the kind's caption for the next box only.
    static void SetOneShotCaption(const QString& caption);
    static QString OneShotCaption();
    // The widest message width allowed: 400 at program start, only grows.
    static int WidestMessageWidth();
    static void ResetWidestMessageWidth();

    QLabel* imgWarning = nullptr;
    QLabel* imgError = nullptr;
    QLabel* imgInformation = nullptr;
    QLabel* imgConfirmation = nullptr;
    QLabel* imgCustom = nullptr;
    QPushButton* bYes = nullptr;
    QPushButton* bNo = nullptr;
    QPushButton* bOk = nullptr;
    QPushButton* bCancel = nullptr;
    QPushButton* bAbort = nullptr;
    QPushButton* bRetry = nullptr;
    QPushButton* bIgnore = nullptr;
    QPushButton* bAll = nullptr;
    QPushButton* bNoToAll = nullptr;
    QPushButton* bYesToAll = nullptr;
    QPushButton* bHelp = nullptr;
    QScrollArea* scbxMessageArea = nullptr;
    QLabel* lblMessageText = nullptr;

    // The eleven buttons in the order of the button-set bits.
    std::array<QPushButton*, 11> Buttons() const;
    QLabel* Picture() const { return picture_; }

protected:
    void reject() override;

private:
    static constexpr int InitialWidestWidth = 400;
    static inline QString oneShotCaption_;
    static inline int widestWidth_ = InitialWidestWidth;

    QLabel* picture_ = nullptr;
};

} // namespace krk
