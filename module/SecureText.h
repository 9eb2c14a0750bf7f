#pragma once
// Secrets kept in QStrings: overwritten where they lie before they are let go.
#include <QString>

namespace zelvar::module {

// Zeros the characters of text in its shared buffer (so every implicit copy of it is
// wiped as well; none may still be in use) and empties it.
void WipeString(QString& text);

}  // namespace zelvar::module
