#pragma once
// A person's hands and eyes on the program's own windows, over the simulated
// desktop's control channel: clicks and keys go through the window system's
// path as a mouse's and keyboard's would (offscreen too), and the state query
// lists what the windows show.
//
//   {"event": "click", "widget": "playButton"}                         the first visible widget of that name
//   {"event": "click", "text": "Meetings"}                             ... or showing that text
//   {"event": "click", "class": "QLineEdit", "index": 1}               ... or of that class (the second one)
//   {"event": "click", "widget": "memoryList", "row": "Weekly sync"}   a list's row, by its text (or number)
//   {"event": "hover", "widget": "memoryResultsGrid", "row": "Plan"}   the pointer over it, as a click's but no press
//   {"event": "typeText", "text": "budget"}                            into the widget with the keyboard focus
//   {"event": "pressKey", "key": "Return", "modifiers": ["control"]}   Return, Escape, Tab, Space, Backspace, Up, Down, F...
//
// The state query's "screen" lists the visible windows, newest last: their
// object name, title, frame on the display (y down), and the texts and named
// widgets shown in them.
namespace velmora::app {

class SimulatedHands {
public:
    // Registers the events and the state part (once per process).
    static void registerCommands();
};

} // namespace velmora::app
