/*
 * A 0–100 progress bar whose text is the percentage, or the caption with each "%d" replaced by
 * that value.
 */
#include "editor/Gauge.h"

namespace krk {

TGauge::TGauge(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

void TGauge::SetCaption(const QString& caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    update();
}

QString TGauge::text() const
{
    if (caption_.isEmpty())
        return QStringLiteral("%1%").arg(value());
    QString t = caption_;
    // Replacing in the copy keeps "%d" in caption_ for later values: "Done %d" at 40 shows "Done
    // 40".
    return t.replace(QLatin1String("%d"), QString::number(value()));
}

} // namespace krk
