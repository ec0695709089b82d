#pragma once

namespace varnel {

class Clipboard;
class Executor;
struct ModuleViewBuilders;

/// Fills `builders` with the module dropdowns that exist (CPU, memory, battery, network, disks and the
/// weather dropdown of a place), each
/// reading its view model, its settings and its process-list switch from the inputs. The clipboard (copyable
/// addresses) and the main executor (copy confirmations) must outlive the table. Main thread.
void installModuleDropdowns(ModuleViewBuilders& builders, Clipboard& clipboard, Executor& main);

}  // namespace varnel
