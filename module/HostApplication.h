#pragma once
// The application object the module's widgets need. A Qt host brings its own; a host of
// another toolkit has none, and the module makes one on the calling thread (its event
// dispatcher runs on the thread's GLib main context, which a GTK host iterates) and frees
// it at unload. The module's objects never outlive the application object: they are freed
// when it quits or is destroyed, never from a static destructor.
#include <QString>
#include <functional>

namespace zelvar::module {

// Makes sure a QApplication lives on the calling thread, making the module's own when the
// process has none. Raises util::Exception with the reason when widgets cannot be made
// here: no display to open, an application object without widgets, another thread.
void EnsureApplication();

// Whether the module made the application object (and frees it at unload).
bool OwnsApplication();

// Frees the application object the module made, if it did. Call after the objects.
void ReleaseOwnApplication() noexcept;

// Calls whenEnding once when the application object quits (false: widgets can still be
// freed) or is destroyed without having quit (true: its widget state is gone); replaces
// an earlier watch. StopWatchingApplication ends it (unload, or the end itself).
void WatchApplicationEnd(std::function<void(bool destroyed)> whenEnding);
void StopWatchingApplication() noexcept;

// False where a modal box would wait for a user who cannot see it: no application with
// widgets, or a platform without a screen (offscreen, minimal).
bool CanShowMessageBoxes();

}  // namespace zelvar::module
