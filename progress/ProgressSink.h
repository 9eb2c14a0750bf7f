#pragma once
// What a process tells the progress window while it runs, and the one thing it reads
// back (whether the user asked to stop). The window of the suite implements it; the
// command line implements it as a terminal view.
#include <QString>

namespace zelvar::progress {

class ProgressSink {
public:
    virtual ~ProgressSink() = default;

    // Sets the total and, with pResetAll, clears errors and times and re-arms the stop.
    virtual void Inicializar(int pCantidadDeRegistros, bool pResetAll) = 0;
    virtual void MensajeDelProceso(const QString& Value) = 0;
    // Starts the next item under a name; the second form numbers it pInRegActu.
    virtual void NombreItemActual(const QString& /*Value*/) {}
    virtual void NombreItemActual(const QString& Value, int /*pInRegActu*/) { NombreItemActual(Value); }
    // Starts the next item; the identification is shown as a whole number.
    virtual void EmpleadoActual(double pIdentificacion, const QString& pNombre) = 0;
    virtual void EmpleadoActual(double pIdentificacion, const QString& pNombre, int /*pInRegActu*/) {
        EmpleadoActual(pIdentificacion, pNombre);
    }
    // A non-empty text is shown against the current item and counted as one error.
    virtual void UltimoError(const QString& Value) = 0;
    virtual void EmpleadoActualTerminado() = 0;
    // The second form sets the bar to pInRegActu instead of one step on.
    virtual void EmpleadoActualTerminado(int /*pInRegActu*/) { EmpleadoActualTerminado(); }
    virtual void ItemActualTerminado() { EmpleadoActualTerminado(); }
    virtual void Finalizar() = 0;
    // False once the user asked to stop.
    virtual bool ContinuarProceso() const = 0;
};

}  // namespace zelvar::progress
