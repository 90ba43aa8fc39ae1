#pragma once
// What the engine needs of the windows, without depending on them: the
// message box, the information box and the processing of pending window
// events. There is no process-wide instance: whatever asks a question or
// pumps events is handed a TUiServices by its owner (the windows answer with
// message boxes, a batch run with the log, tests with a recording fake).

#include <cstdint>
#include <string>

namespace krk {

// Message kinds: the second argument of ShowMessageBox.
enum TMsgKind : int { mkWarning = 0, mkError = 1, mkInformation = 2, mkConfirmation = 3, mkCustom = 4 };

// Button set bits, in the order Yes, No, OK, Cancel, Abort, Retry, Ignore,
// All, No to all, Yes to all, Help.
enum TMsgButton : std::uint16_t {
    mbYes = 1 << 0,
    mbNo = 1 << 1,
    mbOK = 1 << 2,
    mbCancel = 1 << 3,
    mbAbort = 1 << 4,
    mbRetry = 1 << 5,
    mbIgnore = 1 << 6,
    mbAll = 1 << 7,
    mbNoToAll = 1 << 8,
    mbYesToAll = 1 << 9,
    mbHelp = 1 << 10,
};

// Modal results.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

class TUiServices {
public:
    virtual ~TUiServices() = default;
    virtual int ShowMessageBox(const std::string& text, int kind, std::uint16_t buttons, int helpContext) = 0;
    // Sets the one-shot caption "<title> - komunikat" and shows an OK box.
    virtual void ShowInfoMessage(const std::string& text) = 0;
    // The same for an error (a failed statement, a command that failed):
    // the box shows the error's sign.
    virtual void ShowErrorMessage(const std::string& text) { ShowInfoMessage(text); }
    // Lets pending window events run (the abort button, host messages).
    virtual void ProcessMessages() = 0;
    // A question that destroys something on Yes: No is the default button,
    // so that Enter keeps what is there.
    virtual int AskDefaultNo(const std::string& text, int kind, std::uint16_t buttons)
    {
        return ShowMessageBox(text, kind, buttons, 0);
    }
};

// The quiet implementation: remembers the texts, answers with a preset
// result and processes nothing.
class TQuietUi : public TUiServices {
public:
    int ShowMessageBox(const std::string& text, int kind, std::uint16_t buttons, int helpContext) override;
    void ShowInfoMessage(const std::string& text) override;
    void ProcessMessages() override {}

    int Answer = mrOk;     // returned by ShowMessageBox
    std::string LastText;  // the text of the last box
    int Count = 0;         // boxes shown
};

} // namespace krk
