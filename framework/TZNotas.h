#pragma once
// The notes of a form: its title and the help text that the help button shows.
#include <QString>

namespace zelvar::framework {

struct TZNotas {
    QString TituloForma;
    QString Notas;
};

}  // namespace zelvar::framework
