#pragma once
// A small company logo (PNG) for the report header of the demo companies.
#include <QByteArray>

namespace zelvar::db::demo {

QByteArray CompanyLogoPng(int company);

}  // namespace zelvar::db::demo
