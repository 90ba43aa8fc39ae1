#pragma once
// The always-on-top information window of a run: the running step, its
// installation description, a progress bar and an abort button.

#include "app/InfoView.h"
#include "editor/frmAncestor.h"

#include <functional>
#include <memory>

class QLabel;

namespace krk {

class T_frmInformacja : public T_frmAncestor {
    Q_OBJECT
public:
    explicit T_frmInformacja(QWidget* parent = nullptr);
    ~T_frmInformacja() override;

    // The status line; shows the window when hidden.
    void SetInfo(const QString& text);
    // The description, wrapped to the window's width.
    void SetComment(const QString& text);
    // The progress bar: "Postęp : " with the percentage.
    void SetProgress(int percent);
    void SetAborting(bool aborting);
    // The aborting state; also makes the abort button visible.
    bool IsAborting() const;
    void FitHeight();
    // The description's width: the window's, less the abort button's place.
    int CommentWidth() const;
    void bAbortClick();

    // The same operations for the engine, on Windows-1250 texts.
    TInfoView& View();

    // Asked before closing the window stops a run; true stops it. Unset,
    // closing stops the run without a question.
    std::function<bool()> ConfirmAbort;

    QLabel* lblInfo = nullptr;
    QLabel* lblComment = nullptr;
    QPushButton* bAbort = nullptr;

signals:
    // The abort button was clicked (the window is aborting already). Connect
    // it to the handler of WM_ABORT_REQUEST.
    void AbortRequest();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool aborting_ = false;
    std::unique_ptr<TInfoView> view_;
};

} // namespace krk
