#pragma once
// A TDateTime as ISO text, so that failures show a readable date instead of a day count.
#include "util/TDateTime.h"

#include <QString>
#include <cstdint>
#include <string>

inline std::string iso(zelvar::util::TDateTime value) {
    uint16_t y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0, ms = 0;
    zelvar::util::DecodeDate(value, y, m, d);
    zelvar::util::DecodeTime(value, hh, mm, ss, ms);
    QString text = QString::asprintf("%04u-%02u-%02u", y, m, d);
    if (hh || mm || ss || ms) text += QString::asprintf(" %02u:%02u:%02u.%03u", hh, mm, ss, ms);
    return text.toStdString();
}
