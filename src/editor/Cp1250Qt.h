#pragma once
// The one crossing between the engine's Windows-1250 bytes and Qt's text.

#include "support/Text.h"

#include <QString>

#include <string>
#include <string_view>

namespace krk {

inline QString FromCp1250(std::string_view bytes)
{
    return QString::fromStdString(Cp1250ToUtf8(bytes));
}

inline std::string ToCp1250(const QString& text)
{
    return Utf8ToCp1250(text.toStdString());
}

} // namespace krk
