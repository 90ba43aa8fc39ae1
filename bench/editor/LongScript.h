#pragma once
// The editor benchmarks' long step: 1 MB of statements (about 20,000
// lines) in Windows-1250, a fifth of them UPDATEs followed by "-- uwaga",
// which the statement parser takes as the start of the next statement.

#include <string>

namespace krk::bench {

inline std::string LongScript()
{
    std::string s;
    int i = 0;
    while (s.size() < (1u << 20)) {
        switch (i % 5) {
        case 0:
            s += "/* krok " + std::to_string(i) + ": zmiana tabeli klient\xF3w */\r\n";
            break;
        case 1:
            s += "ALTER TABLE KLIENCI ADD KOLUMNA_" + std::to_string(i) + " VARCHAR(40) CHARACTER SET WIN1250;\r\n";
            break;
        case 2:
            s += "UPDATE KLIENCI SET MIASTO = '\xA3\xF3" "d\xBC' WHERE ID = " + std::to_string(i) + "; -- uwaga\r\n";
            break;
        case 3:
            s += "INSERT INTO ZAMOWIENIA (ID, KWOTA) VALUES (GEN_ID(GEN_ZAM, 1), 12.50);\r\n";
            break;
        default:
            s += "COMMIT;\r\n";
        }
        ++i;
    }
    return s;
}

} // namespace krk::bench
