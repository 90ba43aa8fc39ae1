#pragma once
// The program's application object. It routes exceptions escaping event
// handlers to the error event instead of ending the process, and keeps what
// the windows share application-wide: the error and hint routing, the
// window registry, the hint and focus filter, the window translator and the
// state of the display connection. Windows need it to exist.

#include "editor/AppEventRouter.h"
#include "editor/AppEventsFilter.h"
#include "editor/DisplayLoss.h"
#include "editor/WindowRegistry.h"
#include "editor/WindowTranslator.h"

#include <QApplication>

namespace krk {

class TKrkApplication : public QApplication {
    Q_OBJECT
public:
    TKrkApplication(int& argc, char** argv);
    ~TKrkApplication() override;
    // The one that exists, or null.
    static TKrkApplication* Instance() { return instance_; }

    bool notify(QObject* receiver, QEvent* event) override;

    TAppEventRouter& Events() { return events_; }
    TWindowRegistry& Windows() { return windows_; }
    TDisplayLoss& Display() { return display_; }
    const TWindowTranslator& WindowTranslator() const { return translator_; }
    void SetWindowTranslator(TWindowTranslator translator) { translator_ = std::move(translator); }

private:
    static inline TKrkApplication* instance_ = nullptr;
    TAppEventRouter events_;
    TWindowRegistry windows_;
    TDisplayLoss display_;
    TWindowTranslator translator_;
    TAppEventsFilter filter_;
};

// The application title (program file name) for captions.
QString ApplicationTitleText();

} // namespace krk
