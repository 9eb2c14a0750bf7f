#include "library/TDtmGnLibre.h"

namespace zelvar {

TDtmGnLibre::TDtmGnLibre() = default;
TDtmGnLibre::~TDtmGnLibre() = default;

}  // namespace zelvar
