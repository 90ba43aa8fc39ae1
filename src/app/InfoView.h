#pragma once
// What the step runner needs of the information window, without depending
// on the window toolkit. Texts are Windows-1250 bytes.

#include <string>

namespace krk {

class TInfoView {
public:
    virtual ~TInfoView() = default;
    virtual void SetInfo(const std::string& text) = 0;
    virtual void SetComment(const std::string& text) = 0;
    virtual void SetProgress(int percent) = 0;
    virtual void SetAborting(bool aborting) = 0;
    virtual bool IsAborting() const = 0;
    virtual void SetAbortButtonVisible(bool visible) = 0;
    // The window's caption: the running step's description.
    virtual void SetCaption(const std::string& text) = 0;
    virtual std::string Caption() const = 0;
    virtual void HideWindow() = 0;
};

} // namespace krk
