#pragma once
// The one crossing between the engine's texts (Windows-1250 bytes) and the
// windows' QString. Every window converts here and nowhere else.

#include "support/Messages.h"
#include "support/Text.h"

#include <QString>

#include <string>

namespace krk {

inline QString FromCp1250(const std::string& bytes)
{
    return QString::fromStdString(Cp1250ToUtf8(bytes));
}

inline std::string ToCp1250(const QString& text)
{
    return Utf8ToCp1250(text.toStdString());
}

inline QString MessageText(TMessage id)
{
    const std::string_view text = MessageUtf8(id);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace krk
