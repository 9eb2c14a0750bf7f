/*
 * Builds the shared settings on first use and returns them by reference.
 */
#include "util/FormatSettings.h"

namespace zelvar::util {

TFormatSettings& FormatSettings() {
    static TFormatSettings session;
    return session;
}

}  // namespace zelvar::util
