#pragma once
// The script pane's text as the editor model sees it: Windows-1250 bytes
// with byte offsets, whatever encoding the pane keeps internally. Edits go
// in as one undo step each.

#include "editmodel/FindReplace.h"

#include <cstddef>
#include <string>

class QsciScintilla;

namespace krk {

class TScriptPaneText {
public:
    explicit TScriptPaneText(QsciScintilla& pane);

    // The pane's text; later calls use it to convert offsets, so take it
    // again after the text changed.
    const std::string& Read();
    const std::string& Bytes() const { return bytes_; }

    std::size_t Caret() const;
    std::size_t Anchor() const;
    std::size_t SelStart() const;
    std::size_t SelEnd() const;
    // Selects [anchor, caret) or (caret, anchor], the caret where given, and
    // scrolls it into view.
    void Select(std::size_t anchor, std::size_t caret);
    // Moves the caret without selecting.
    void SetCaret(std::size_t caret) { Select(caret, caret); }
    // One undo step; the selection of the edit afterwards.
    void Apply(const TTextEdit& edit);

    // Conversion between byte offsets of Bytes() and the pane's positions.
    long PositionOf(std::size_t offset) const;
    std::size_t OffsetOf(long position) const;

private:
    std::string Encode(std::string_view bytes) const;

    QsciScintilla& pane_;
    std::string bytes_;
    bool utf8_ = false;
};

} // namespace krk
