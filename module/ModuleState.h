#pragma once
// The module's objects while it is loaded, and the load and unload steps in their order.
#include "module/LoadArguments.h"
#include "module/SessionConnection.h"
#include "module/ZNmIncos.h"

#include <memory>

namespace zelvar {
class TDtmGnLibre;
namespace framework {
class TComponent;
}
namespace interface {
class TDtmNmIncos;
class TFrmNmIncos;
}  // namespace interface
namespace progress {
class TFrmInfoP50;
}
}  // namespace zelvar

namespace zelvar::module {

// One per loaded module; each reference is set from its creation until the unload.
struct ModuleObjects {
    // First, so that it goes last: the form's server reads from its database.
    std::unique_ptr<SessionConnection> Connection;
    std::unique_ptr<TDtmGnLibre> DtmGnLibre;
    std::unique_ptr<interface::TDtmNmIncos> DtmNmIncos;
    std::unique_ptr<interface::TFrmNmIncos> FrmNmIncos;
    std::unique_ptr<progress::TFrmInfoP50> FrmInfoP50;
    // The data modules as components of the application object, as the host's form
    // creation makes them, so that their datasets are found by owner name.
    std::unique_ptr<framework::TComponent> DtmGnLibreComponent;
    std::unique_ptr<framework::TComponent> DtmNmIncosComponent;
    // The module's own copy of the form reference, which the resize exports use.
    interface::TFrmNmIncos* FrmNmIncosRef = nullptr;
};

// Never destroyed by a static destructor: what is loaded goes when the host unloads, or
// when the application object quits or is destroyed, whichever comes first.
ModuleObjects& Objects();

// Refuses while a run is going (CheckNoRunGoing); unloads what an earlier load left, makes sure an application object
// exists (the module's own when the process has none), stores the session, creates the four objects in order (the
// progress window hidden), connects the form to its data, shows it and returns its window handle. A failure frees
// what was created (and the application object the module made) and raises.
ZWindowHandle LoadModule(const LoadArguments& args);

// Raises util::Exception while the form is in a run, after asking it to close (it asks
// the user to stop, and closes when the run ends), and while a modal box or dialog waits;
// nothing may be freed until then.
void CheckNoRunGoing();

// Frees the progress window, the form (after closing it), the interface data module and
// the library data module, each only when set, clears the references, overwrites the
// session's password, gives back what the load took from its arguments and frees the
// application object the module made. Without a load it does nothing.
void UnloadModule() noexcept;
// The same, keeping the application object the module made.
void FreeObjects() noexcept;

bool ModuleLoaded();

}  // namespace zelvar::module
