#pragma once
// A menu action that shows a keyboard shortcut: a given one, or the one
// stored for a name, kept up to date as that name's shortcut changes.
//
//   showShortcut(*action, KeyboardShortcuts::Name::openVelmoraAnywhere());
//   showShortcut(*action, std::optional<KeyboardShortcuts::Name>());   // shows none, follows nothing
//
// An action belongs to the GUI thread: a call on the main thread acts at once;
// one from a background activity's queue ("com.apple.xpc.activity." labels)
// or from any other thread acts later, on the main queue.
#include <optional>

#include "Velmora/app/KeyboardShortcuts.h"

class QAction;

namespace velmora::app {

// Sets the action's shortcut to the shortcut's key sequence
// (`Shortcut::keySequence`), or clears it without a shortcut.
void showShortcut(QAction& action, const std::optional<KeyboardShortcuts::Shortcut>& shortcut);

// Shows the shortcut stored for `name`, then shows it again whenever that
// name's shortcut changes, until the action is pointed at another name or at
// none (which clears it) or is destroyed: a name followed before no longer
// changes the action.
void showShortcut(QAction& action, const std::optional<KeyboardShortcuts::Name>& name);

} // namespace velmora::app
