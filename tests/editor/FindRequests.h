#pragma once
// What the find and replace windows asked for, in the order asked.

#include "editor/FindDialogs.h"

#include <vector>

namespace krk_test {

enum class TFindRequest { FindNext, Replace, ReplaceAll };

// Records the window's requests into requests; the replace window's two
// buttons are recorded as well.
inline void RecordRequests(krk::T_dlgFind* window, std::vector<TFindRequest>& requests)
{
    QObject::connect(window, &krk::T_dlgFind::FindNextRequested,
                     [&requests] { requests.push_back(TFindRequest::FindNext); });
    if (auto* replace = qobject_cast<krk::T_dlgReplace*>(window)) {
        QObject::connect(replace, &krk::T_dlgReplace::ReplaceRequested,
                         [&requests] { requests.push_back(TFindRequest::Replace); });
        QObject::connect(replace, &krk::T_dlgReplace::ReplaceAllRequested,
                         [&requests] { requests.push_back(TFindRequest::ReplaceAll); });
    }
}

} // namespace krk_test
