/*
 * Gives the editor model a Windows-1250 copy of a QsciScintilla pane's text and byte offsets into
 * it, whatever encoding the pane uses. Read takes a snapshot of the text into bytes_, converting
 * it from UTF-8 when the pane is in UTF-8 mode. PositionOf and OffsetOf then map between offsets
 * in that copy and pane positions by adding up each byte's UTF-8 length. The caret and selection
 * getters convert pane positions to offsets, and Select and Apply convert offsets back to
 * positions. Apply also updates the copy with the same edit, so no new Read is needed after it.
 */
#include "editor/ScriptPaneText.h"

#include "support/Text.h"

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <array>

namespace krk {

namespace {

// UTF-8 length of each Windows-1250 byte's character.
const std::array<unsigned char, 256>& Utf8Lengths()
{
    // Built once on first use. A byte whose character is below 0x80 takes 1 UTF-8 byte, below
    // 0x800 takes 2, and any other takes 3.
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int b = 0; b < 256; ++b) {
            char32_t c = Cp1250ToUnicode(static_cast<unsigned char>(b));
            t[b] = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        }
        return t;
    }();
    return table;
}

} // namespace

TScriptPaneText::TScriptPaneText(QsciScintilla& pane) : pane_(pane)
{
    Read();
}

const std::string& TScriptPaneText::Read()
{
    utf8_ = pane_.isUtf8();
    long length = pane_.SendScintilla(QsciScintillaBase::SCI_GETTEXTLENGTH);
    const char* text = reinterpret_cast<const char*>(pane_.SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    // If the pane returns a null pointer, the text is empty rather than being built from null.
    std::string_view raw(text ? text : "", text ? static_cast<std::size_t>(length) : 0);
    // In UTF-8 mode the snapshot is converted to Windows-1250, so that each character takes
    // exactly one byte of bytes_.
    bytes_ = utf8_ ? Utf8ToCp1250(raw) : std::string(raw);
    return bytes_;
}

std::string TScriptPaneText::Encode(std::string_view bytes) const
{
    return utf8_ ? Cp1250ToUtf8(bytes) : std::string(bytes);
}

long TScriptPaneText::PositionOf(std::size_t offset) const
{
    // Offsets past the end are clamped, so an offset that is too large maps to the pane position
    // of the end of the text.
    offset = std::min(offset, bytes_.size());
    if (!utf8_)
        return static_cast<long>(offset);
    const auto& len = Utf8Lengths();
    long pos = 0;
    // Takes time linear in the offset. For example, if byte 0 is 'a' (length 1) and byte 1 has a
    // length of 2, offset 2 maps to position 1 + 2 = 3.
    for (std::size_t i = 0; i < offset; ++i)
        pos += len[static_cast<unsigned char>(bytes_[i])];
    return pos;
}

std::size_t TScriptPaneText::OffsetOf(long position) const
{
    if (position <= 0)
        return 0;
    if (!utf8_)
        return std::min(static_cast<std::size_t>(position), bytes_.size());
    const auto& len = Utf8Lengths();
    long pos = 0;
    std::size_t i = 0;
    // Stops after the character that reaches the position. A position inside a character lands
    // after it: with lengths 1 and 2, position 2 gives pos 1 and then 3, and returns offset 2.
    while (i < bytes_.size() && pos < position)
        pos += len[static_cast<unsigned char>(bytes_[i++])];
    return i;
}

std::size_t TScriptPaneText::Caret() const
{
    return OffsetOf(pane_.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
}

std::size_t TScriptPaneText::Anchor() const
{
    return OffsetOf(pane_.SendScintilla(QsciScintillaBase::SCI_GETANCHOR));
}

std::size_t TScriptPaneText::SelStart() const
{
    return std::min(Caret(), Anchor());
}

std::size_t TScriptPaneText::SelEnd() const
{
    return std::max(Caret(), Anchor());
}

void TScriptPaneText::Select(std::size_t anchor, std::size_t caret)
{
    pane_.SendScintilla(QsciScintillaBase::SCI_SETSEL, PositionOf(anchor), PositionOf(caret));
    pane_.SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
}

void TScriptPaneText::Apply(const TTextEdit& edit)
{
    // Both positions are computed from bytes_ before the edit. ApplyEdit has to come after them,
    // because it changes the text they are measured against.
    const long start = PositionOf(edit.Start);
    const long end = PositionOf(edit.End);
    const std::string text = Encode(edit.Text);
    // The undo-action bracket makes the replacement a single undo step in the pane.
    pane_.SendScintilla(QsciScintillaBase::SCI_BEGINUNDOACTION);
    pane_.SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, start, end);
    pane_.SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<unsigned long>(text.size()), text.c_str());
    pane_.SendScintilla(QsciScintillaBase::SCI_ENDUNDOACTION);
    ApplyEdit(bytes_, edit);
    // CaretAtStart puts the caret at SelStart and the anchor at SelEnd. Otherwise the caret goes
    // at SelEnd. The offsets are converted against the already-edited bytes_.
    if (edit.CaretAtStart)
        Select(edit.SelEnd, edit.SelStart);
    else
        Select(edit.SelStart, edit.SelEnd);
}

} // namespace krk
