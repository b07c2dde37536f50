#pragma once
// The undo records the wrapper makes for the host's set-up of an instance rather than for an
// edit of the user: a state the host loads before any of them starts the undo history.

namespace qen {

class CAudioParamUndo;

/// The name of the undo record of the host's channel names imported into the routing.
inline constexpr const char* ChannelLabelImportName = "Channel label import";

/// True while history holds no record the user made: none, or only the host's set-up.
bool isHistoryUntouchedByUser(CAudioParamUndo& history);

/// Forgets every record of history: the state in force becomes its start.
void restartHistory(CAudioParamUndo& history);

}  // namespace qen
