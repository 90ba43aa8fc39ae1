#pragma once

#include <QProgressBar>

namespace krk {

// Progress bar whose caption may hold "%d", replaced by the percentage.
class TGauge : public QProgressBar {
    Q_OBJECT
public:
    explicit TGauge(QWidget* parent = nullptr);
    void SetCaption(const QString& caption);
    const QString& Caption() const { return caption_; }
    QString text() const override;

private:
    QString caption_;
};

} // namespace krk
