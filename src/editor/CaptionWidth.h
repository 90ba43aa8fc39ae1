#pragma once

class QWidget;

namespace krk {

// The width a window needs for its frame not to cut its caption: the
// caption in a title font and room for the title bar's buttons.
int CaptionWidth(const QWidget& window);
// Widens a window to CaptionWidth, a fixed-size one too; wider windows keep
// their width.
void FitCaption(QWidget& window);

} // namespace krk
