#include "editor/WindowFonts.h"

#include <QFont>
#include <QStringList>

namespace krk {

void PrepareWindowFonts()
{
    // A family already in a list is not added again.
    const QStringList narrow{QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans"),
                             QStringLiteral("Arial")};
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), narrow);
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), narrow);
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans Condensed")});
}

} // namespace krk
