#pragma once
// The order in which the module builds its process-wide objects when it is loaded. Every
// object that start-up may use carries one of these ranks (__attribute__((init_priority(r)))),
// so that it is built before the start-up object starts the application, whichever file it
// comes from and however the module is linked; objects are destroyed in the reverse order at
// unload. Objects without a rank are built after the application has started: the later
// initialisers (the random seeds of the audio side and of the wave codec, the SDK's tables).

namespace qen::InitOrder {

/// The mapping of the code that loading runs, the loading thread's floating-point guard, the
/// allocator pools and the release of the update notifiers' registry: built first, gone last.
constexpr int Foundation = 101;
/// The clock, the log's mutex, the benchmark slots, the shared empty values, the product's
/// names, the thread names, the list of embedded resources, the main loop of the process and
/// its general clipboard.
constexpr int System = 102;
/// The settings stores.
constexpr int Settings = 110;
/// The object model's registries: the default handlers, the creators, the notify servers and
/// the application's handler tables.
constexpr int ObjectModel = 120;
/// The registries of the subsystems above the core (export slots, empty parameter data, the
/// file dialogs, the bridged events, ...).
constexpr int Subsystems = 130;
/// The keeper of the shared object tree: built after every registry, so that at unload the
/// tree is released while everything its objects may use still exists.
constexpr int SharedTree = 135;
/// The start-up object, whose construction starts the application and whose destruction
/// ends it.
constexpr int Start = 140;

}  // namespace qen::InitOrder
